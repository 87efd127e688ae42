#include "build_project.h"

#include <algorithm>
#include <unordered_map>

#include "build_error.h"
#include "package/trailer.h"
#include "script/file_entry_key.h"
#include "script/language_lines.h"
#include "script/language_table.h"
#include "script/setup_languages.h"
#include "shipped_languages.h"
#include "util/executable_path.h"
#include "util/file_io.h"
#include "util/path.h"
#include "util/text.h"

namespace tw::twpack {

namespace {

// A leading separator or a drive letter with a colon is enough. "C:x" therefore counts as absolute
// and is not joined to the script's folder.
bool isAbsolute(const std::string& p) {
  if (!p.empty() && isPathSeparator(p[0])) return true;
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// The same file, however the script spelled the path.
std::string comparablePath(const std::string& p) {
  // The comparison is on text alone. On Windows "data\A.txt" and "data/a.txt" come out equal;
  // elsewhere the difference in case keeps them apart.
  std::string out = p;
  for (char& c : out)
    if (c == '\\') c = '/';
#ifdef _WIN32
  out = asciiLower(out);
#endif
  return out;
}

// These keys describe the component itself. Any other key in a component section must parse as a
// file entry or the build fails, so a new descriptive key has to be added here.
bool isComponentKey(const std::string& key) {
  std::string k = asciiLower(key);
  return k == "desc" || k == "groups" || k == "required" || k == "size" || k == "defaultdir";
}

class ProjectReader {
 public:
  ProjectReader(const BuildOptions& options, BuildProject& project) : options_(options), p_(project) {}

  void read() {
    p_.scriptPath = options_.script;
    // Tested before the read so that a folder gets its own message.
    if (folderExists(p_.scriptPath)) throw BuildError(p_.scriptPath + ": is a folder, not a setup script");
    try {
      p_.scriptText = readWholeFile(p_.scriptPath);
    } catch (const IoError& e) {
      // Callers are promised BuildError for a bad script, so the I/O error is converted and its
      // text kept.
      throw BuildError(p_.scriptPath + ": cannot read the setup script: " + e.what());
    }
    p_.scriptFolder = folderOf(p_.scriptPath);
    p_.scriptTime = lastWriteTimeAsDos(p_.scriptPath);
    p_.script = SetupScript::parse(p_.scriptText);
    p_.appName = p_.script.readString("General", "Appname", "");

    readLayout();
    readStub();
    readSetupFiles();
    readComponents();
    // The default name depends on both Appname and the layout, so those must be read first.
    p_.output = options_.output.empty() ? defaultOutputName(p_.appName, p_.layout) : options_.output;
    // Must follow the stub, setup file and component steps, because it compares the output with
    // the paths they stored.
    refuseOutputOverInput();
    if (p_.layout == PackageLayout::SingleExe && equalsIgnoreCase(fileNameOf(p_.output), "setup.exe"))
      warn(p_.output + ": a program named setup.exe loads extra DLLs from its own folder on Windows, "
           "which a downloads folder can plant; name the package after the product");
  }

 private:
  // Being noreturn lets callers test a pointer, call this, and use the pointer on the next line
  // without an else branch.
  [[noreturn]] void failAt(int line, const std::string& text) const {
    throw BuildError(atLine(p_.scriptPath, line, text));
  }
  void warnAt(int line, const std::string& text) { p_.warnings.push_back(atLine(p_.scriptPath, line, text)); }
  void warn(const std::string& text) { p_.warnings.push_back(text); }

  // Gives 0 when the script does not have the key.
  int lineOf(const char* section, const char* key) const {
    const ScriptEntry* e = p_.script.entry(section, key);
    return e ? e->line : 0;
  }

  // Multidisk decides first: when it is on, SingleEXE has no effect on the layout and can only
  // cause a warning.
  void readLayout() {
    if (p_.script.readBool("Files", "Multidisk", false)) {
      p_.layout = PackageLayout::MultiDisk;
      const ScriptEntry* e = p_.script.entry("Files", "Disksize");
      if (!e) failAt(lineOf("Files", "Multidisk"), "Multidisk=1 needs Disksize in [Files] (bytes, or with K or M)");
      std::optional<uint64_t> size = parseDiskSize(e->value);
      if (!size) failAt(e->line, "Disksize=" + e->value + " is not a size (bytes, or a number with K or M, e.g. 1.44M)");
      p_.diskSize = *size;
      // readBool falls back to true here, so without the hasKey test a script that never mentions
      // SingleEXE would be warned too.
      if (p_.script.hasKey("General", "SingleEXE") && p_.script.readBool("General", "SingleEXE", true))
        warnAt(lineOf("General", "SingleEXE"),
               "SingleEXE=1 with Multidisk=1: the disks get setup.exe with the archives beside it, "
               "since a single executable cannot span disks");
    } else {
      p_.layout = p_.script.readBool("General", "SingleEXE", true) ? PackageLayout::SingleExe : PackageLayout::Loose;
    }
  }

  void readStub() {
    std::string stub = options_.stub;
    if (stub.empty()) {
      // Without --stub, setup.exe is looked for in the folder of the running program, not in the
      // current folder.
      std::string self = executablePath();
      stub = folderOf(self) + "setup.exe";
      if (!fileExists(stub))
        throw BuildError("no stub: " + stub + " does not exist; build the runtime (target setup) or give one with --stub FILE");
    }
    if (!fileExists(stub)) throw BuildError(stub + ": the stub does not exist");
    File f;
    char head[2] = {0, 0};
    // The tests run left to right, so head is looked at only after both bytes were read. An empty
    // or one-byte file fails at the read, and "MZ" is the signature that Windows executables start
    // with.
    if (!f.tryOpen(stub, OpenMode::Read) || f.read(head, 2) != 2 || head[0] != 'M' || head[1] != 'Z')
      throw BuildError(stub + ": the stub is not a Windows executable");
    p_.stub = stub;
    if (readTrailer(stub).status == TrailerStatus::Found)
      warn(stub + ": the stub already carries appended files (is it a package?); the new package holds them too");
  }

  // Writing the package over the script, the stub or a file it packs would destroy an input.
  void refuseOutputOverInput() {
    const std::string out = comparablePath(p_.output);
    // Compares one input with the output and names its role in the error.
    auto check = [&](const std::string& input, const std::string& what) {
      if (comparablePath(input) == out) throw BuildError(p_.output + ": is " + what + "; choose another -o");
    };
    check(p_.scriptPath, "the setup script");
    check(p_.stub, "the stub");
    for (const SetupFile& f : p_.setupFiles)
      if (!f.source.empty()) check(f.source, "a file of the setup archive");
    for (const DataFile& d : p_.data) check(d.source, "a file the package carries");
  }

  // A file the script names under section/key, which must exist.
  std::string sourceFor(const ScriptEntry& e, const char* what) {
    // Returns the resolved path of an existing file; otherwise the build ends with an error at the
    // entry's own line.
    std::string path = resolveScriptPath(p_.scriptFolder, e.value);
    if (folderExists(path)) failAt(e.line, what + std::string(" ") + path + " is a folder, not a file");
    if (!fileExists(path)) failAt(e.line, what + std::string(" ") + path + " does not exist");
    return path;
  }

  // The bytes of one language table: a file beside the script, or a table twpack ships.
  SetupFile languageFile(const ScriptEntry& e, const std::string& entryName, const std::string& value) {
    SetupFile language;
    language.name = entryName;
    std::string path = resolveScriptPath(p_.scriptFolder, value);
    if (fileExists(path)) {
      try {
        language.bytes = readWholeFile(path);
      } catch (const IoError& error) {
        failAt(e.line, "cannot read the language file " + path + ": " + error.what());
      }
      language.time = lastWriteTimeAsDos(path);
      refuseIncompleteLanguage(path, language.bytes);
      return language;
    }
    const LanguageInfo* code = findLanguageCode(value);
    std::optional<std::string_view> shipped =
        findShippedLanguage(code && code->shippedName ? std::string_view(code->shippedName) : std::string_view(value));
    if (!shipped) {
      std::string names;
      for (size_t i = 0; i < kShippedLanguageCount; ++i) {
        const LanguageInfo* l = findShippedLanguageName(kShippedLanguages[i].name);
        names += (i ? ", " : "") + std::string(l ? l->code : kShippedLanguages[i].name);
      }
      failAt(e.line, e.key + "=" + e.value + ": " + value + " names neither a file (" + path +
                         " does not exist) nor a language twpack ships (" + names + ")");
    }
    language.bytes = std::string(*shipped);
    return language;
  }

  // A table without a line the setup shows would show "undefinied string" in its place.
  void refuseIncompleteLanguage(const std::string& path, const std::string& bytes) {
    LanguageTable table;
    LanguageTextReader reader(table);
    reader.feed(bytes);
    reader.finish();
    for (size_t i = 0; i < kLanguageLinesUsedCount; ++i) {
      const LanguageLineUse& use = kLanguageLinesUsed[i];
      if (use.line > table.fileLineCount() && !isUninstallerLine(use))
        throw BuildError(atLine(path, use.line, "language line " + std::to_string(use.line) + " (" + kLanguageLineTexts[i].use +
                                                    ") is missing; setup would show \"" + kUndefinedLanguageText + "\""));
    }
  }

  void readLanguages() {
    const ScriptEntry* several = p_.script.entry("General", "SetupLanguages");
    const ScriptEntry* one = p_.script.entry("General", "SetupLanguage");
    if (several) {
      if (one) warnAt(one->line, "SetupLanguage is not used beside SetupLanguages");
      std::vector<std::string> seen;
      std::vector<LanguageItem> items = parseLanguageItems(several->value);
      for (size_t i = 0; i < items.size(); ++i) {
        const LanguageItem& item = items[i];
        const LanguageInfo* l = findLanguageCode(item.code);
        if (!l)
          failAt(several->line, "SetupLanguages: \"" + item.code + "\" is not a language code (" + languageCodeList() +
                                    "; a table of your own as code=file.lng)");
        if (std::find(seen.begin(), seen.end(), std::string(l->code)) != seen.end())
          failAt(several->line, "SetupLanguages: " + std::string(l->code) + " is named twice");
        seen.push_back(l->code);
        if (item.file.empty() && !l->shippedName)
          failAt(several->line, "SetupLanguages: twpack ships no table for " + std::string(l->code) + "; give yours as " +
                                    l->code + "=file.lng");
        p_.setupFiles.push_back(
            languageFile(*several, languageEntryName(i, l->code), item.file.empty() ? l->code : item.file));
      }
      return;
    }
    if (!one || one->value.empty()) {
      SetupFile language;
      language.name = "setup.lng";
      language.bytes = std::string(*findShippedLanguage(kDefaultLanguage));
      p_.setupFiles.push_back(std::move(language));
      return;
    }
    p_.setupFiles.push_back(languageFile(*one, "setup.lng", one->value));
  }

  void readSetupFiles() {
    readLanguages();

    // The uninstaller: the one given, else unmarlowen.exe beside twpack (where the build puts it).
    std::string uninstaller = options_.uninstaller;
    if (uninstaller.empty()) {
      std::string beside = folderOf(executablePath()) + "unmarlowen.exe";
      if (fileExists(beside)) uninstaller = beside;
    }
    if (!uninstaller.empty()) {
      if (!fileExists(uninstaller)) throw BuildError(uninstaller + ": the uninstaller does not exist");
      p_.setupFiles.push_back(SetupFile{"unmtw32.ex_", uninstaller, {}, lastWriteTimeAsDos(uninstaller)});
    } else {
      warn("no uninstaller given (--uninstaller FILE) and none beside twpack: the package carries none, and "
           "its setup will report that it could not copy the uninstallation utility");
    }

    struct Reserved {
      const char* section;
      const char* key;
      const char* entry;
    };
    const Reserved kReserved[] = {{"General", "ReadmeSourceFile", "//README"},
                                  {"General", "LicenseSourceFile", "//LICENSE"},
                                  {"Background", "LogoSourceFile", "//BACKLOGO"},
                                  {"Background", "SourceBill", "//BILLBOARD"}};
    for (const Reserved& r : kReserved) {
      const ScriptEntry* e = p_.script.entry(r.section, r.key);
      if (!e || e->value.empty()) continue;
      std::string path = sourceFor(*e, r.key);
      p_.setupFiles.push_back(SetupFile{r.entry, path, {}, lastWriteTimeAsDos(path)});
    }
  }

  // Reads C1 to Cn, where n is Components, and gathers the files of each named section. Files go
  // into one list shared by all components, which refer to them by index.
  void readComponents() {
    const ScriptEntry* countEntry = p_.script.entry("Files", "Components");
    // An absent key reads as 0, so the loop does not run and countEntry is not used while null.
    int32_t count = p_.script.readInteger("Files", "Components", 0);
    std::unordered_map<std::string, size_t> byName;  // lower-case entry name -> data index
    for (int32_t n = 1; n <= count; ++n) {
      std::string key = "C" + std::to_string(n);
      const ScriptEntry* c = p_.script.entry("Files", key);
      if (!c) failAt(countEntry->line, "Components=" + countEntry->value + " but [Files] has no " + key);
      const ScriptSection* section = p_.script.section(c->value);
      if (!section) failAt(c->line, key + "=" + c->value + " names a section [" + c->value + "] that the script does not have");
      Component component{c->value, c->line, {}};
      for (const ScriptStrayLine& stray : section->strays)
        warnAt(stray.line, "the line has no \"=\", so it defines nothing and the runtime ignores it: " + stray.text);
      for (const ScriptEntry& e : section->entries) {
        if (isComponentKey(e.key)) continue;
        std::optional<FileEntryKey> k = splitFileEntryKey(e.key);
        if (!k)
          failAt(e.line, "the key of a file entry must be two quoted fields, \"target\", \"source\": " + e.key);
        // The runtime reads the flags of the first line with this key.
        FileEntryFlags flags = parseFileEntryFlags(p_.script.readString(section->name, e.key, "1000"));
        // A folder entry packs no file, so it is skipped before the target and source checks.
        if (flags.folder) continue;
        if (k->target.empty()) failAt(e.line, "a file entry needs a target in its first field");
        // These characters stop the build, while the ones tested next only bring a warning.
        if (k->target.find_first_of("*\r\n") != std::string::npos)
          failAt(e.line, "an entry name cannot hold \"*\": " + k->target);
        // The cast matters where char is signed: byte 0xE9 would be -23 there and wrongly count as
        // a control character.
        if (k->target.find_first_of("\"<>|?") != std::string::npos ||
            std::any_of(k->target.begin(), k->target.end(), [](char ch) { return static_cast<unsigned char>(ch) < 32; }))
          warnAt(e.line, "the target " + k->target + " holds a character Windows file names cannot hold; "
                         "the setup will fail to create it");
        std::string source = resolveScriptPath(p_.scriptFolder, k->source);
        std::string lower = asciiLower(k->target);
        // If C1 lists "Readme.txt" and C2 lists "README.TXT" from the same source, one DataFile is
        // stored and both components hold its index. With different sources the build fails.
        auto found = byName.find(lower);
        size_t index;
        if (found != byName.end()) {
          index = found->second;
          // This reference points into p_.data and stays valid because nothing is appended in this
          // branch.
          const DataFile& first = p_.data[index];
          if (comparablePath(first.source) != comparablePath(source))
            failAt(e.line, "entry " + k->target + " comes from " + source + " here but from " + first.source +
                               " on line " + std::to_string(first.line) +
                               "; the runtime looks entries up by name, so one name can carry one file only");
        } else {
          if (folderExists(source)) failAt(e.line, source + " is a folder; a folder entry has 1 as its fourth flag digit");
          File f;
          // Opening the file, rather than testing that it exists, also catches one that cannot be
          // read, and the open file supplies the size.
          if (!f.tryOpen(source, OpenMode::Read)) {
            failAt(e.line, fileExists(source) ? "cannot open " + source : source + " does not exist");
          }
          DataFile d{k->target, source, e.line, f.size(), lastWriteTimeAsDos(source)};
          // The index is taken before the append, so with three files stored the new one gets 3.
          index = p_.data.size();
          byName.emplace(lower, index);
          p_.data.push_back(std::move(d));
        }
        // Keys that differ in case or spelling can lead to the same file twice within one
        // component; its index is still listed once.
        bool listed = false;
        for (size_t i : component.files) listed = listed || i == index;
        if (!listed) component.files.push_back(index);
      }
      p_.components.push_back(std::move(component));
    }
  }

  const BuildOptions& options_;
  BuildProject& p_;
};

}  // namespace

std::string resolveScriptPath(const std::string& scriptFolder, const std::string& written) {
  // With an empty script folder the path stays as written and so is relative to the current
  // folder.
  if (isAbsolute(written) || scriptFolder.empty()) return written;
  return joinPath(scriptFolder, written);
}

// "My App: Pro. " becomes "My App_ Pro-setup.exe": the colon is replaced, then trailing dots and
// spaces are dropped. An empty name, or one of only dots and spaces, becomes "package".
std::string defaultOutputName(const std::string& appName, PackageLayout layout) {
  std::string base;
  for (char c : appName) {
    unsigned char u = static_cast<unsigned char>(c);
    base += (u < 32 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) ? '_' : c;
  }
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
  if (base.empty()) base = "package";
  return base + (layout == PackageLayout::SingleExe ? "-setup.exe" : "-setup");
}

BuildProject loadBuildProject(const BuildOptions& options) {
  // The project is returned only after a complete read, so when loading throws the caller gets
  // none of it, warnings included.
  BuildProject project;
  ProjectReader(options, project).read();
  return project;
}

}  // namespace tw::twpack
