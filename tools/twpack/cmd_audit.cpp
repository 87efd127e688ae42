/*
 * Reports what a package would do when run, without running or unpacking it to disk. runAudit
 * parses the options, finds the archives through the package trailer, reads the optional digest
 * record, the setup script and the data index, and hands them to an Auditor. That builds a tree of
 * nodes, one branch per kind of action, which is printed as text or JSON. Path variables keep
 * their tokens in the listed texts unless --as or --set asks for values. Exit code 2 stands for a
 * wrong command line and 1 for a package that cannot be read.
 */
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "audit_tree.h"
#include "command.h"
#include "install/uninstall_registration.h"
#include "package/archive_index.h"
#include "package/authenticode.h"
#include "package/entry_digests.h"
#include "package/trailer.h"
#include "package_in_place.h"
#include "script/component_choice.h"
#include "script/file_entry_key.h"
#include "script/path_variables.h"
#include "script/typical_machines.h"
#include "script/registry_value_text.h"
#include "script/setup_script.h"
#include "util/file_io.h"
#include "util/text.h"

namespace tw::twpack {
namespace {

// Declared ahead because kAudit holds its address, while its body uses kAudit for the help text.
int runAudit(const std::vector<std::string>& args);
const Command kAudit{"audit", "audit PACKAGE [--json] [--as nt|98] [--set VARIABLE=VALUE]...",
                     "tells everything a package would do, read from the package alone", runAudit};
const CommandRegistration kRegistered(kAudit);

// Keys of a component's section that describe the component itself; the other keys are candidates
// for file entries. They are in lower case because isComponentKey lowers the key before it
// compares.
constexpr const char* kComponentKeys[] = {"desc", "groups", "required", "size", "defaultdir"};

// The messages an unattended run answers itself, and how (README, "Deploying").
const char* const kSilentAnswers[][2] = {
    {"a file to install exists already", "keep the existing file (logged as a skip)"},
    {"the next disk is needed", "Cancel: the run fails"},
    {"an archive is missing", "Cancel: the run fails"},
    {"abort the installation? (after a Cancel)", "Yes"},
    {"every other question or message", "its default answer"},
};

struct Options {
  std::string package;
  bool json = false;
  std::string as;                             // "nt", "98" or empty
  std::map<std::string, std::string> values;  // lower-case variable name without % -> value
};

// Returns nothing and sets error when the command line is wrong. An option that lacks its value
// falls through to the last branch, as does a second package name, and both end in the usage text.
// When --as or the same variable is given twice, the last one counts.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      o.json = true;
    } else if (a == "--as" && i + 1 < args.size()) {
      o.as = asciiLower(args[++i]);
      if (o.as != "nt" && o.as != "98") {
        error = "--as takes nt or 98, not '" + args[i] + "'";
        return std::nullopt;
      }
    } else if (a == "--set" && i + 1 < args.size()) {
      const std::string& v = args[++i];
      // The split is at the first = sign, so a value may hold more of them. "AppFolder=C:\X" is
      // kept as appfolder with the value C:\X; without any = the name stays empty and is refused
      // like an unknown one.
      size_t eq = v.find('=');
      std::string name = eq == std::string::npos ? std::string() : asciiLower(v.substr(0, eq));
      bool known = false;
      // Cuts the percent signs off the token: %appfolder% has 11 characters, and the 9 after the
      // first one are the name.
      for (const char* token : kPathVariableTokens) known = known || name == std::string(token + 1, std::strlen(token) - 2);
      if (!known) {
        error = "--set takes VARIABLE=VALUE with one of the path variables (appfolder, username, ...), not '" + v + "'";
        return std::nullopt;
      }
      o.values[name] = v.substr(eq + 1);
    } else if (!a.empty() && a[0] != '-' && o.package.empty()) {
      o.package = a;
    } else {
      error = "audit takes PACKAGE [--json] [--as nt|98] [--set VARIABLE=VALUE]...";
      return std::nullopt;
    }
  }
  if (o.package.empty()) {
    error = "audit takes PACKAGE [--json] [--as nt|98] [--set VARIABLE=VALUE]...";
    return std::nullopt;
  }
  return o;
}

// Turns the script, the data index and the digest record into the report. The constructor settles
// the path variables and run() then builds the branches from them. It keeps references and a
// pointer to what it is given, so those must outlive it. Call run() once per object: components()
// appends to registerFiles_, and a second call would list those files twice.
class Auditor {
 public:
  Auditor(const Options& o, const SetupScript& script, const std::vector<IndexEntry>& data, const EntryDigests* record)
      : o_(o), s_(script), data_(data), record_(record), expand_(!o.as.empty() || !o.values.empty()) {
    // The values are laid down in layers, and later ones replace earlier ones: first each
    // variable's own token, then the typical machine's value, then what --set gave, and last the
    // destination folder. A variable that no layer fills shows up in the report as its token.
    for (int i = 0; i < kPathVariableCount; ++i) values_[static_cast<PathVariable>(i)] = kPathVariableTokens[i];
    values_[PathVariable::SelectedStartMenu] = s_.readString("General", "StartMenuDefName", appname());
    if (!o.as.empty()) {
      // By the runtime's own rules; what only the run knows (the user's fields, where the
      // setup starts from, the destination) keeps its token.
      PathVariableContext context;
      context.startMenuGroup = values_[PathVariable::SelectedStartMenu];
      const SystemFolders& machine = typicalMachine(o.as == "nt" ? TypicalMachine::Nt : TypicalMachine::Windows98);
      for (int i = 0; i < kPathVariableCount; ++i) {
        std::string value = pathVariableValue(static_cast<PathVariable>(i), machine, context);
        if (!value.empty()) values_[static_cast<PathVariable>(i)] = value;
      }
    }
    // After the machine's values, so that --set overrides them, and before the destination, so
    // that a default folder naming other variables is expanded with the given ones.
    setGiven();
    // The destination: the default folder as expanded with the rest, unless given.
    if (!o.values.count("appfolder")) {
      std::string folder = s_.readString("Files", "DefaultFolder", "");
      // The marker **reg is not a folder name, so it is not taken as the destination; the value
      // from the earlier layers stays.
      if (asciiLower(folder) != "**reg") {
        VarChange(folder, values_);
        if (!folder.empty() && folder.back() == '\\') folder.pop_back();
        if (!folder.empty()) values_[PathVariable::AppFolder] = folder;
      }
    }
  }

  AuditNode run(const SignatureCheck& signature) {
    AuditNode root = AuditNode::object();
    root.set("package", o_.package);
    AuditNode& sig = root.set("signature", AuditNode::object());
    sig.set("signed", signature.present);
    // None means that the signature could not be read, which is different from an empty subject or
    // from bytes that do not match.
    sig.set("subject", signature.readable ? AuditNode(signature.subject) : AuditNode::none());
    sig.set("signedBytesMatch", signature.readable ? AuditNode(signature.matches) : AuditNode::none());
    // Tells the reader why the sha256 fields are none throughout: without a record there is
    // nothing to take them from.
    root.set("sha256Record", record_ != nullptr);
    AuditNode& vars = root.set("variables", AuditNode::object());
    vars.set("expanded", expand_);
    vars.set("machine", o_.as.empty() ? AuditNode::none() : AuditNode(o_.as));
    AuditNode& given = vars.set("given", AuditNode::object());
    for (const auto& [name, value] : o_.values) given.set(name, value);

    AuditNode& app = root.set("application", AuditNode::object());
    app.set("name", appname());
    app.set("destination", text(s_.readString("Files", "DefaultFolder", "")));
    app.set("startMenuGroup", text(s_.readString("General", "StartMenuDefName", appname())));
    root.set("components", components());
    root.set("registry", registry());
    root.set("ini", ini());
    root.set("environment", environment());
    root.set("shortcuts", shortcuts());
    // Has to come after components(), which fills registerFiles_ while it walks the file entries.
    AuditNode& reg = root.set("selfRegistration", AuditNode::array());
    for (const std::string& f : registerFiles_) reg.add(f);
    root.set("uninstall", uninstall());
    root.set("finish", finish());
    AuditNode& silent = root.set("silentAnswers", AuditNode::array());
    for (const auto& row : kSilentAnswers) {
      AuditNode& m = silent.add(AuditNode::object());
      m.set("message", row[0]);
      m.set("answer", row[1]);
    }
    return root;
  }

 private:
  std::string appname() const { return s_.readString("General", "Appname", ""); }

  // A text from the script as the run will use it: with the variables replaced when asked.
  AuditNode text(const std::string& written) const {
    if (!expand_) return written;
    std::string t = written;
    VarChange(t, values_);
    return t;
  }
  // The same replacement as text(), but as a string, for values that are joined or converted
  // before they go into the report.
  std::string expanded(const std::string& written) const {
    std::string t = written;
    if (expand_) VarChange(t, values_);
    return t;
  }

  // The names must match the tokens exactly, which is why parseOptions lowers them and refuses
  // unknown ones.
  void setGiven() {
    for (const auto& [name, value] : o_.values)
      for (int i = 0; i < kPathVariableCount; ++i)
        if (name == std::string(kPathVariableTokens[i] + 1, std::strlen(kPathVariableTokens[i]) - 2))
          values_[static_cast<PathVariable>(i)] = value;
  }

  static bool isComponentKey(const std::string& key) {
    std::string lower = asciiLower(key);
    for (const char* k : kComponentKeys)
      if (lower == k) return true;
    return false;
  }

  // Finds the first entry of that name in any case, or null. The pointer leads into data_ and is
  // good as long as that vector is.
  const IndexEntry* dataEntry(const std::string& name) const {
    for (const IndexEntry& e : data_)
      if (equalsIgnoreCase(e.name, name)) return &e;
    return nullptr;
  }

  // Follows the numbered keys C1, C2 and so on in [Files] to each component's own section, and
  // lists the files named there. Not const, unlike the other branches, because it also collects
  // the files to register.
  AuditNode components() {
    AuditNode list = AuditNode::array();
    const int32_t count = s_.readInteger("Files", "Components", 0);
    for (int32_t n = 1; n <= count; ++n) {
      const std::string section = s_.readString("Files", "C" + std::to_string(n), "");
      AuditNode& c = list.add(AuditNode::object());
      c.set("number", static_cast<int64_t>(n));
      c.set("name", section);
      c.set("description", s_.readString(section, "Desc", ""));
      c.set("size", static_cast<int64_t>(componentSize(s_.readString(section, "Size", "0"))));
      // One character for each setup type, in the order typical, minimal, custom: "101" puts the
      // component in typical and custom. A missing key means all three, and a position beyond the
      // end of a shorter text counts as not chosen.
      const std::string groups = s_.readString(section, "Groups", "111");
      c.set("typical", groups.size() > 0 && groups[0] == '1');
      c.set("minimal", groups.size() > 1 && groups[1] == '1');
      c.set("custom", groups.size() > 2 && groups[2] == '1');
      c.set("required", s_.readString(section, "Required", "0") == "1");
      const std::string folder = s_.readString(section, "defaultdir", "");
      c.set("folder", text(folder));
      AuditNode& files = c.set("files", AuditNode::array());
      // The section mixes settings and files, so a key counts as a file only if it is no setting
      // and splits into the fields of a file entry. Other keys are passed over in silence.
      for (const std::string& key : s_.keys(section)) {
        if (isComponentKey(key)) continue;
        std::optional<FileEntryKey> fields = splitFileEntryKey(key);
        if (!fields) continue;
        const FileEntryFlags flags = parseFileEntryFlags(s_.readString(section, key, "1000"));
        AuditNode& f = files.add(AuditNode::object());
        f.set("target", fields->target);
        // Replaced before the path variables, because the component's folder may hold some itself:
        // with the folder %appfolder%\docs, %componentdir%\a.txt first becomes
        // %appfolder%\docs\a.txt and only then the full path.
        std::string target = replaceAll(fields->target, "%componentdir%", folder);
        if (expand_) f.set("expanded", expanded(target));
        // The lookup takes the target as the script writes it, not the expanded one. A folder
        // entry is not looked up, so its size and digest are none.
        const IndexEntry* e = flags.folder ? nullptr : dataEntry(fields->target);
        f.set("size", e ? AuditNode(static_cast<int64_t>(e->size)) : AuditNode::none());
        // Asks with the index's own spelling of the name, since dataEntry ignored case to find it.
        const std::string* digest = e && record_ ? record_->forEntry("data.idx", e->name) : nullptr;
        f.set("sha256", digest ? AuditNode(*digest) : AuditNode::none());
        f.set("logged", flags.logged);
        f.set("backup", flags.backup);
        f.set("selfRegistering", flags.selfRegister && !flags.folder);
        f.set("folder", flags.folder);
        if (flags.selfRegister && !flags.folder) registerFiles_.push_back(expanded(target));
      }
    }
    return list;
  }

  // Lists the sections Reg1, Reg2 and so on up to the count in [Registry]. Entries that are
  // switched off with Do=0 are listed too, marked as not carried out.
  AuditNode registry() const {
    AuditNode list = AuditNode::array();
    const int32_t count = s_.readInteger("Registry", "Regs", 0);
    for (int32_t n = 1; n <= count; ++n) {
      const std::string sec = "Reg" + std::to_string(n);
      AuditNode& r = list.add(AuditNode::object());
      r.set("number", static_cast<int64_t>(n));
      r.set("carriedOut", s_.readInteger(sec, "Do", 1) != 0);
      r.set("root", asciiUpper(s_.readString(sec, "Root", "")));
      const std::string method = asciiUpper(s_.readString(sec, "Method", ""));
      r.set("method", method == "ADDPATH" ? "create-key" : method == "ADDKEY" ? "set-value" : "none");
      r.set("key", text(s_.readString(sec, "path", "")));
      // Only ADDKEY writes a value. ADDPATH just creates the key, so name, type and data are left
      // out for it and for unknown methods.
      if (method != "ADDKEY") continue;
      std::string name = s_.readString(sec, "NAME", "");
      // The script's word for a key's default value, which Windows itself knows by an empty name.
      if (asciiLower(name) == "(default)") name.clear();
      r.set("name", text(name));
      const std::string type = asciiLower(s_.readString(sec, "TYPE", "reg_sz"));
      r.set("type", type);
      // Variables are replaced before the conversion, because the number or the bytes are read
      // from the finished text.
      const std::string value = expanded(s_.readString(sec, "VALUE", ""));
      switch (registryStoreFor(type)) {
        case RegistryStore::String: r.set("storedAs", "REG_SZ"); r.set("data", value); break;
        case RegistryStore::Dword:
          r.set("storedAs", "REG_DWORD");
          r.set("data", static_cast<int64_t>(registryDwordFromText(value)));
          break;
        case RegistryStore::Binary: {
          r.set("storedAs", "REG_BINARY");
          BinaryText b = registryBinaryFromText(value, [] { return true; });
          std::string hex;
          for (unsigned char c : b.bytes) {
            // Room for a blank, two digits and the final null. The first byte goes without the
            // blank, so the bytes 1 and 255 give "01 ff".
            char two[4];
            std::snprintf(two, sizeof two, hex.empty() ? "%02x" : " %02x", c);
            hex += two;
          }
          // A text that does not convert fully is shown as none, not as the bytes read so far.
          r.set("data", b.result == BinaryTextResult::Converted ? AuditNode(hex) : AuditNode::none());
          break;
        }
        case RegistryStore::Nothing: r.set("storedAs", AuditNode::none()); r.set("data", AuditNode::none()); break;
      }
    }
    return list;
  }

  AuditNode ini() const {
    AuditNode list = AuditNode::array();
    const int32_t count = s_.readInteger("ini", "inis", 0);
    for (int32_t n = 1; n <= count; ++n) {
      const std::string sec = "ini" + std::to_string(n);
      AuditNode& e = list.add(AuditNode::object());
      e.set("number", static_cast<int64_t>(n));
      // The script's keys serve as the report's names too, so renaming one here changes both what
      // is read and what is printed.
      for (const char* k : {"file", "section", "name", "value"}) e.set(k, text(s_.readString(sec, k, "")));
    }
    return list;
  }

  AuditNode environment() const {
    AuditNode list = AuditNode::array();
    const int32_t count = s_.readInteger("env", "envs", 0);
    for (int32_t n = 1; n <= count; ++n) {
      const std::string sec = "env" + std::to_string(n);
      AuditNode& e = list.add(AuditNode::object());
      e.set("number", static_cast<int64_t>(n));
      // The default of -1 makes a missing mode come out as "refused", like any number other than 0
      // and 1.
      const int32_t mode = s_.readInteger(sec, "mode", -1);
      e.set("mode", mode == 0 ? "append" : mode == 1 ? "set" : "refused");
      e.set("name", s_.readString(sec, "name", ""));
      e.set("value", text(s_.readString(sec, "value", "")));
    }
    return list;
  }

  AuditNode shortcuts() const {
    AuditNode list = AuditNode::array();
    const int32_t count = s_.readInteger("Startmenu", "sms", 0);
    for (int32_t n = 1; n <= count; ++n) {
      const std::string sec = "sm" + std::to_string(n);
      AuditNode& e = list.add(AuditNode::object());
      e.set("number", static_cast<int64_t>(n));
      e.set("name", text(s_.readString(sec, "name", "")));
      e.set("folder", text(s_.readString(sec, "path", "")));
      const std::string to = s_.readString(sec, "to", "");
      e.set("target", text(to));
      e.set("arguments", text(s_.readString(sec, "parameter", "")));
      e.set("workingFolder", text(s_.readString(sec, "workdir", "")));
      // Without an icon file of its own the shortcut takes its target's. The default is the
      // unexpanded target, as text() expands the result.
      e.set("iconFile", text(s_.readString(sec, "iconfile", to)));
      e.set("iconIndex", static_cast<int64_t>(s_.readInteger(sec, "iconindex", 0)));
    }
    return list;
  }

  // Describes the log and the registry entry for the uninstaller. The values come from
  // uninstallRegistrationValues, so this method only gathers its input from the script and the
  // settled variables.
  AuditNode uninstall() const {
    AuditNode u = AuditNode::object();
    const std::string undo = s_.readString("General", "UndoFileName", "uninstall.uni");
    // The constructor works out this folder even when neither --as nor --set was given, so the
    // log's path starts with the script's default folder and not with a bare token.
    const std::string destination = values_[PathVariable::AppFolder];
    u.set("log", expanded(destination) + "\\" + undo);
    u.set("runBefore", text(s_.readString("General", "RunBeforeUninstall", "")));
    std::optional<std::string> key = uninstallRegistrationKey(appname());
    // No key can be made from this application name, so there is no entry to describe and the
    // report says none.
    if (!key) {
      u.set("entry", AuditNode::none());
      return u;
    }
    UninstallRegistrationInput in;
    in.appname = appname();
    in.displayName = s_.readString("General", "UninstallString", appname());
    in.windowsFolder = values_[PathVariable::Windows] + "\\";
    in.destinationFolder = destination;
    in.undoFileName = undo;
    in.version = s_.readString("General", "AppVersion", "");
    in.publisher = s_.readString("General", "Publisher", "");
    // Adds up the components' declared sizes, not those of the files in the index. It takes all of
    // them, since which ones are chosen is known only in a run.
    int64_t size = 0;
    const int32_t count = s_.readInteger("Files", "Components", 0);
    for (int32_t n = 1; n <= count; ++n)
      size += componentSize(s_.readString(s_.readString("Files", "C" + std::to_string(n), ""), "Size", "0"));
    in.installedBytes = static_cast<uint64_t>(size);
    in.displayIcon = expanded(asciiLower(s_.readString("Finish", "ProgramFile", "")));
    AuditNode& entry = u.set("entry", AuditNode::object());
    entry.set("key", "HKEY_LOCAL_MACHINE\\" + *key);
    entry.set("estimatedSizeCounts", "every component; a run counts the chosen ones");
    AuditNode& values = entry.set("values", AuditNode::array());
    for (const UninstallRegistryValue& v : uninstallRegistrationValues(in)) {
      AuditNode& value = values.add(AuditNode::object());
      value.set("name", v.name);
      value.set("type", v.isNumber ? "REG_DWORD" : "REG_SZ");
      value.set("data", v.isNumber ? AuditNode(static_cast<int64_t>(v.number)) : AuditNode(v.text));
    }
    // The log's own fingerprint is known only once the run has written the log.
    entry.set("addedByTheRun", "UninstallLogHash");
    return u;
  }

  AuditNode finish() const {
    AuditNode f = AuditNode::object();
    f.set("showPage", s_.readInteger("Finish", "Show", 1) != 0);
    f.set("offerRestart", s_.readInteger("Finish", "Restart", 0) != 0);
    // Both finish actions have the same shape: a file, and a flag for starting it without a
    // question. An empty file name means that there is no such action.
    auto action = [&](const char* fileKey, const char* hideKey) {
      const std::string file = asciiLower(s_.readString("Finish", fileKey, ""));
      if (file.empty()) return AuditNode::none();
      AuditNode a = AuditNode::object();
      a.set("file", text(file));
      a.set("withoutAsking", s_.readInteger("Finish", hideKey, 0) != 0);
      return a;
    };
    f.set("launchProgram", action("ProgramFile", "ProgramFileHide"));
    f.set("openReadme", action("ReadmeFile", "ReadmeFileHide"));
    // The text is reported only when ShowMsg switches it on, and as written, without replacing
    // variables.
    f.set("closingMessage", s_.readInteger("Finish", "ShowMsg", 0) != 0 ? AuditNode(s_.readString("Finish", "ShowMsgT", ""))
                                                                         : AuditNode::none());
    f.set("silentRun", "no finish action runs");
    return f;
  }

  const Options& o_;
  const SetupScript& s_;
  const std::vector<IndexEntry>& data_;
  const EntryDigests* record_;
  // True when --as or --set was given. It governs text() and expanded(), while values_ is filled
  // in either case.
  const bool expand_;
  PathVariableValues values_;
  std::vector<std::string> registerFiles_;
};

// Prints the message and gives back the exit code, so that a caller can report and leave in one
// return.
int fail(const std::string& text) {
  printError(text);
  return 1;
}

int runAudit(const std::vector<std::string>& args) {
  if (wantsHelp(kAudit, args)) return 0;
  std::string error;
  std::optional<Options> o = parseOptions(args, error);
  if (!o) {
    printError(error + "; see 'twpack audit --help'");
    return 2;
  }
  if (!requireFile(o->package)) return 1;
  File in = File::open(o->package, OpenMode::Read);
  Trailer t = readTrailer(in);
  if (t.status != TrailerStatus::Found)
    return fail(o->package + ": not a package" +
                (t.status == TrailerStatus::Corrupt ? ": the package trailer is corrupt: " + t.problem
                                                     : std::string(": it has no package trailer")));
  // Read where it lies: audit makes no file, not even a scratch copy.
  PackageInPlace package(in, t);
  // Checked up front, so that the records taken by name further down are known to exist.
  for (const char* name : {"setup.idx", "setup.iyz", "data.idx"})
    if (!package.record(name)) return fail(o->package + ": the package has no " + name);
  std::vector<IndexEntry> setupIndex, data;
  try {
    setupIndex = package.index(*package.record("setup.idx"));
  } catch (const IndexFormatError& e) {
    return fail(o->package + ": the setup archive's index is damaged: " + e.what());
  }
  // Tells two kinds of missing entry apart: with problem left empty the package simply has no such
  // entry, otherwise the entry could not be read. A package without a digest record is fine, but a
  // damaged record ends the audit instead of passing for none.
  std::string problem;
  std::optional<EntryDigests> record;
  std::optional<std::string> text = package.entry(setupIndex, "setup.idx", kEntryDigestsName, nullptr, problem);
  if (text) {
    record = EntryDigests::parse(*text, problem);
    if (!record) return fail(o->package + ": the SHA-256 record is damaged" + (problem.empty() ? "" : ": " + problem));
  } else if (!problem.empty()) {
    return fail(o->package + ": the SHA-256 record cannot be read: " + problem);
  }
  // The digest record is read first so that it can be handed over here; it was itself read without
  // one.
  text = package.entry(setupIndex, "setup.idx", "setup.mtw", record ? &*record : nullptr, problem);
  if (!text)
    return fail(o->package + ": the setup script cannot be read: " +
                (problem.empty() ? std::string("the index has no entry of that name") : problem));
  try {
    data = package.index(*package.record("data.idx"));
  } catch (const IndexFormatError& e) {
    return fail(o->package + ": the data archive's index is damaged: " + e.what());
  }
  const SetupScript script = SetupScript::parse(*text);
  const SignatureCheck signature = checkSignature(in);
  // The Auditor is a temporary that refers to script, data and record, all of which live until the
  // end of this function.
  AuditNode report = Auditor(*o, script, data, record ? &*record : nullptr).run(signature);
  // The report is complete before the first byte goes out, so a package refused above leaves
  // standard output empty.
  const std::string out = o->json ? report.json() : report.text();
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace
}  // namespace tw::twpack
