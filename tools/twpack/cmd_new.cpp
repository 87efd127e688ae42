/*
 * Makes a starter project folder: a setup script, a language table and placeholder texts. runNew
 * checks the arguments, the language code and the target folder before it changes anything on
 * disk, then fills the product's name into texts held in memory and hands them to writeProject.
 * That function creates the files one by one and deletes its own again when one fails, after which
 * runNew removes the folder if this run made it. The command reaches main through its static
 * registration.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "build_interrupt.h"
#include "command.h"
#include "shipped_languages.h"
#include "util/file_io.h"
#include "util/path.h"

namespace tw::twpack {
namespace {

int runNew(const std::vector<std::string>& args);
// Holds runNew's address, while runNew reads the usage text back from here; hence the declaration
// above.
const Command kNew{"new", "new DIR [--name NAME] [--language CODE]",
                   "makes a ready project in DIR: setup script, language table, placeholder files", runNew};
const CommandRegistration kRegistered(kNew);

struct ProjectFile {
  std::string name;
  std::string text;  // lines ended by "\n"; written with CR LF
};

// NAME where it becomes a folder or a start-menu group: what no file name may hold is "_".
std::string folderName(const std::string& name) {
  std::string out;
  // "A/B: C." comes out as "A_B_ C": the slash and the colon are replaced one for one, then the
  // closing dot is cut below.
  for (char c : name) out += std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos ? '_' : c;
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  // A name of dots and spaces alone is cut to nothing, which would leave the script's
  // DefaultFolder without a folder of its own.
  return out.empty() ? "Product" : out;
}

// The texts below with @NAME@ and @FOLDER@ filled in, in one pass, so a name holding either
// token stays as it is.
std::string filled(std::string_view text, const std::string& name, const std::string& folder) {
  constexpr std::string_view kName = "@NAME@", kFolder = "@FOLDER@";
  std::string out;
  for (size_t i = 0; i < text.size();) {
    // Near the end substr returns a shorter piece, which equals no token, so no length check is
    // needed. What goes into out is not scanned again.
    if (text.substr(i, kName.size()) == kName) {
      out += name;
      i += kName.size();
    } else if (text.substr(i, kFolder.size()) == kFolder) {
      out += folder;
      i += kFolder.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Lines starting with ";" are notes setup reads as nothing; none of them may hold "=" or a
// name (which may hold one), as that would make it a key.
constexpr const char kScript[] = R"(; The setup script, made by twpack new. Lines starting with ";" are notes for you;
; setup ignores them. Every section and key is described in the manual's
; setup-script page (docs/setup-script.md in Tidewright's sources).
; Build the package with: twpack build setup.mtw
[General]
Appname=@NAME@
AppVersion=1.0.0
Publisher=The publisher of @NAME@
UninstallString=@NAME@
; The texts of the wizard: setup.lng beside this script. Edit them freely.
SetupLanguage=setup.lng
LicenseSourceFile=license.txt
ShowLicense=1
ReadmeSourceFile=readme.txt
ShowReadme=1
ShowDestination=1
AskForStartmenu=1
StartMenuDefName=@FOLDER@
UndoFileName=uninstall.uni
[Background]
Caption=@NAME@ Setup
Show=1
Color1=8388608
Color2=12615680
Color3=16744448
lbl=@NAME@
lblFontSize=28
lblFontColor=16777215
lblFontStyle=1000
[Userdata]
Show=0
[Setuptypes]
Typicial=Typical
TypicialDesc=The program and its documents. Recommended.
Minimal=Minimal
MinimalDesc=The program only.
[Files]
; The folder the wizard proposes; the user may choose another.
DefaultFolder=%programfiles%\@FOLDER@
CustomSupported=1
Components=2
C1=Program
C2=Documents
[Program]
Desc=The program itself. It cannot be left out.
Required=1
Groups=111
defaultdir=%appfolder%
; One line per file: the target, then the file beside this script, then four flag digits.
; twpack build works out each component's Size.
"%componentdir%\program.txt", "program.txt"=1000
[Documents]
Desc=The readme and the licence.
Required=0
Groups=101
defaultdir=%appfolder%\Docs
"%componentdir%\readme.txt", "readme.txt"=1000
"%componentdir%\license.txt", "license.txt"=1000
[Registry]
Regs=2
[Reg1]
Root=HKEY_CURRENT_USER
Method=ADDPATH
path=Software\@FOLDER@
[Reg2]
Root=HKEY_CURRENT_USER
Method=ADDKEY
PATH=Software\@FOLDER@
NAME=InstallPath
TYPE=reg_sz
VALUE=%appfolder%
[Startmenu]
sms=1
[sm1]
name=@FOLDER@
path=%selected_startmenu%
to=%appfolder%\program.txt
workdir=%appfolder%
[Finish]
Show=1
ReadmeFile=%appfolder%\Docs\readme.txt
)";

constexpr const char kProgram[] = R"(This file stands in for @NAME@'s program.
Put the program's files beside setup.mtw and name each in a file line of a
component section of setup.mtw, in place of program.txt.
)";

constexpr const char kReadme[] = R"(@NAME@ 1.0.0

The readme: the wizard shows it before installing, and the Complete page
offers to open the installed copy. Replace this text with your own.
)";

constexpr const char kLicense[] = R"(The licence agreement of @NAME@.

The wizard shows this text and installs only when the user accepts it.
Replace it with your product's licence.
)";

std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Does not look for a CR already there, so text must come with bare LF line ends.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Writes every file into folder; on an error or Ctrl-C removes what it wrote.
bool writeProject(const std::string& folder, const std::vector<ProjectFile>& files, std::string& error) {
  // The paths this call created, and so the only ones the handler deletes.
  std::vector<std::string> written;
  for (const ProjectFile& f : files) {
    const std::string path = joinPath(folder, f.name);
    try {
      // Thrown, so that Ctrl-C between two files takes the same cleanup path as a failed write.
      if (interrupted()) throw IoError(IoErrorKind::Failed, path, "interrupted");
      // A name that appeared since the folder was found empty is not ours to write or delete.
      File out = File::open(path, OpenMode::CreateNew);
      // Noted after the open and before the write: a file that could not be created is left alone,
      // a half-written one is deleted.
      written.push_back(path);
      // The language table goes out byte for byte; the other texts get their CR here.
      out.write(f.name == "setup.lng" ? f.text : withCrLf(f.text));
      out.close();
    } catch (const IoError& e) {
      for (const std::string& w : written) deleteFile(w);
      error = e.what();
      return false;
    }
  }
  return true;
}

// Returns 0 for help or a finished project, 1 when the folder or a file stands in the way, 2 for
// arguments it cannot use.
int runNew(const std::vector<std::string>& args) {
  if (wantsHelp(kNew, args)) {
    std::printf(
        "\n  DIR              a folder that does not exist yet, or an empty one\n"
        "  --name NAME      the product's name (Appname); default: DIR's last part\n"
        "  --language CODE  the wizard's language: %s (default en)\n",
        shippedLanguageCodes().c_str());
    return 0;
  }
  std::string dir, name, code = "en";
  bool nameGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // An option in last place has no value, fails this test and ends in the usage error because it
    // starts with "-". Otherwise the next argument is the value whatever it looks like: "--name
    // -x" names the product "-x".
    if (args[i] == "--name" && i + 1 < args.size()) {
      name = args[++i];
      nameGiven = true;
    } else if (args[i] == "--language" && i + 1 < args.size()) {
      code = args[++i];
    } else if (dir.empty() && !args[i].empty() && args[i][0] != '-') {
      dir = args[i];
    } else {
      printError("usage: twpack " + std::string(kNew.usage));
      return 2;
    }
  }
  if (dir.empty()) {
    printError("usage: twpack " + std::string(kNew.usage));
    return 2;
  }
  while (dir.size() > 1 && isPathSeparator(dir.back()) && dir[dir.size() - 2] != ':') dir.pop_back();
  // Trailing separators are gone by now, so "work/demo/" has become "work/demo" and its last part
  // is "demo".
  if (!nameGiven) name = fileNameOf(dir);
  if (!nameGiven && (name == "." || name == "..")) name.clear();
  // Read as unsigned, since bytes of 128 and up would be negative in a signed char and count as
  // control characters.
  for (unsigned char c : name) {
    if (c < 32) {
      printError("new: the name holds a control character; a script line cannot carry it");
      return 2;
    }
  }
  if (name.empty()) {
    printError("new: the product needs a name (--name NAME)");
    return 2;
  }
  std::optional<std::string_view> language = shippedLanguageOfCode(code);
  if (!language) {
    printError("new: no language with the code '" + code + "'; twpack ships " + shippedLanguageCodes());
    return 2;
  }

  // Remembered from before anything is created: it decides whether the folder must be made and,
  // through made, whether a failure may remove it.
  const bool existed = pathExists(dir);
  if (existed && !folderExists(dir)) {
    printError("new: " + dir + " exists and is not a folder; nothing was written");
    return 1;
  }
  if (existed && !listFolder(dir).empty()) {
    printError("new: " + dir + " exists and is not empty; nothing was written");
    return 1;
  }

  const std::string folder = folderName(name);
  auto fill = [&](const char* text) { return filled(text, name, folder); };
  const std::vector<ProjectFile> files = {
      {"setup.mtw", fill(kScript)},
      {"setup.lng", std::string(*findShippedLanguage(*language))},
      {"program.txt", fill(kProgram)},
      {"readme.txt", fill(kReadme)},
      {"license.txt", fill(kLicense)},
  };

  // Installed before the first change on disk, so that writeProject can notice a Ctrl-C and clean
  // up.
  installInterruptHandler();
  const bool made = !existed && createFolder(dir);
  if (!existed && !made) {
    printError("new: cannot create the folder " + dir + "; nothing was written");
    return 1;
  }
  std::string error;
  if (!writeProject(dir, files, error)) {
    // writeProject has already deleted its files. A folder that was there before this run stays,
    // empty as it was found.
    if (made) removeFolder(dir);
    printError("new: " + error + "; nothing was left in " + dir);
    return 1;
  }
  // Only a root such as "C:\" still ends in a separator here; "demo" needs one and gives
  // "demo/setup.mtw".
  std::string script = dir + (isPathSeparator(dir.back()) ? "" : "/") + "setup.mtw";
  // Quoted so that the printed build command can be pasted with the path as one argument.
  if (script.find(' ') != std::string::npos) script = "\"" + script + "\"";
  std::printf("made %s: setup.mtw, setup.lng, program.txt, readme.txt, license.txt\n"
              "build it with: twpack build %s\n",
              dir.c_str(), script.c_str());
  return 0;
}

}  // namespace
}  // namespace tw::twpack
