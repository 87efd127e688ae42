/*
 * Carries out the build command: it parses the options, loads the project that the script
 * describes, has buildPackage write the package and prints a summary. Warnings gather in the
 * project during both steps and are printed after each, and also before an error message when a
 * step fails. Errors arrive as exceptions and end up as one message and an exit code: 2 for wrong
 * options, 130 for an interrupted build and 1 for other failures.
 */
#include <cstdio>

#include "build_error.h"
#include "build_interrupt.h"
#include "build_options.h"
#include "build_package.h"
#include "build_project.h"
#include "command.h"
#include "build_chunk_pipeline.h"
#include "util/file_io.h"

namespace tw::twpack {
namespace {

// Declared ahead because kBuild holds its address, while the body needs kBuild for the help text.
int runBuild(const std::vector<std::string>& args);
const Command kBuild{"build",
                     "build SCRIPT [-o OUTPUT] [--stub FILE] [--uninstaller FILE] [--codec C] [--level N] [--jobs N] [-q] "
                     "[--sign-cert CERT --sign-key KEY | --sign-pkcs12 FILE] [--sign-pass-env VAR] [--timestamp URL]",
                     "builds a package from a setup script and the files it names", runBuild};
const CommandRegistration kRegistered(kBuild);

// The switch has no default, so a compiler can warn when a new layout gets no name here. The empty
// string is reached only by a value outside those listed.
const char* layoutName(PackageLayout layout) {
  switch (layout) {
    case PackageLayout::SingleExe:
      return "single executable";
    case PackageLayout::Loose:
      return "loose folder";
    case PackageLayout::MultiDisk:
      return "disk folders";
  }
  return "";
}

// Prints the warnings not printed yet. The caller keeps the count: if loading left 2, shown is 2
// afterwards, and a third one added by the build is the only one printed next time.
void printWarnings(const BuildProject& project, size_t& shown) {
  for (; shown < project.warnings.size(); ++shown)
    std::fprintf(stderr, "twpack: warning: %s\n", project.warnings[shown].c_str());
}

int runBuild(const std::vector<std::string>& args) {
  if (wantsHelp(kBuild, args)) {
    std::printf(
        "\n  -o OUTPUT          the package; default: Appname + \"-setup.exe\" (a folder \"-setup\" for\n"
        "                     SingleEXE=0 or Multidisk=1) in the current folder\n"
        "  --stub FILE        the setup runtime; default: setup.exe beside twpack\n"
        "  --uninstaller FILE carried as unmtw32.ex_; default: unmarlowen.exe beside twpack\n"
        "  --codec C          lzma2 (default): solid LZMA2 blocks per component; deflate: each\n"
        "                     file in zlib chunks, as packages before solid archives\n"
        "  --level N          lzma2: xz's preset, 0 is fastest, 9 smallest (default 9; blocks\n"
        "                     mostly of PE files take lc=1 pb=0, and 9 a nice_len of 128 in\n"
        "                     them, 273 in others);\n"
        "                     deflate: libdeflate's level, 0 stores, 1 is fastest, 12 smallest\n"
        "                     (default 12); the setup archive is always deflate\n"
        "  --jobs N           compressing threads (default: one per core)\n"
        "  -q                 no progress bar and no summary\n"
        "  --sign-cert CERT --sign-key KEY, or --sign-pkcs12 FILE\n"
        "                     signs the uninstaller before it is packed and the finished package\n"
        "                     (Authenticode, SHA-256) with osslsigncode\n"
        "  --sign-pass-env VAR  the key's password is in the environment variable VAR (a password\n"
        "                     is never taken on the command line)\n"
        "  --timestamp URL    an RFC 3161 time-stamp server to counter-sign with\n");
    return 0;
  }
  // Wrong options end the command before the interrupt handler is installed or the project is
  // loaded.
  std::string error;
  std::optional<BuildOptions> options = parseBuildOptions(args, error);
  if (!options) {
    printError("build: " + error + "; see 'twpack build --help'");
    return 2;
  }
  installInterruptHandler();
  // Declared outside the try block because the handlers below still need its warnings and output
  // name. If loading itself throws, nothing has been assigned: the project is empty and no
  // warnings are printed.
  BuildProject project;
  size_t shown = 0;
  try {
    project = loadBuildProject(*options);
    printWarnings(project, shown);
    BuildResult result = buildPackage(project, *options);
    // Prints only what buildPackage has added, as shown already counts the earlier warnings.
    printWarnings(project, shown);
    // -q drops the summary only; warnings and errors still go out.
    if (!options->quiet) {
      std::printf("twpack: built %s (%s): %zu files, %llu bytes packed into %llu", result.output.c_str(),
                  layoutName(project.layout), result.files, static_cast<unsigned long long>(result.bytes),
                  static_cast<unsigned long long>(result.packageBytes));
      if (project.layout == PackageLayout::MultiDisk) std::printf(" on %zu disks", result.disks);
      std::printf("\n");
      for (const ComponentSize& c : result.sizes)
        std::printf("  component %s: Size=%llu\n", c.section.c_str(), static_cast<unsigned long long>(c.size));
    }
    return 0;
  } catch (const BuildInterrupted&) {
    printWarnings(project, shown);
    // The output's name is unknown if the interruption came while the project was being loaded, so
    // a general wording takes its place.
    printError("build interrupted; nothing was written to " + (project.output.empty() ? std::string("the output") : project.output));
    // The shell's usual code for a program ended by Ctrl+C: 128 plus signal number 2.
    return 130;
  } catch (const BuildError& e) {
    printWarnings(project, shown);
    printError(e.what());
  } catch (const IoError& e) {
    printWarnings(project, shown);
    // A full disk is named outright, since the message of the error alone may not show the cause.
    printError(e.diskFull() ? std::string(e.what()) + " (the disk is full)" : e.what());
  } catch (const std::exception& e) {
    // Handlers are tried in order, so this general one has to stay last, or it would take errors
    // meant for those above.
    printWarnings(project, shown);
    printError(std::string("build: ") + e.what());
  }
  // Reached from the three handlers that do not return themselves.
  return 1;
}

}  // namespace
}  // namespace tw::twpack
