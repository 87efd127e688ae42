/*
 * Compares a setup script or language table with what the programs read, and returns the decoded
 * values as text lines beside warnings with line numbers. checkScript decodes the script into a
 * SetupSettings and prints it through settingRows. The same rows, with the lists of other,
 * numbered and component keys, fill a map of known names, which must be complete before the walk
 * over the sections reports what it lacks. Typed values and languages are checked last, then the
 * warnings are sorted. knownScriptKeys lists the same tables, and checkLanguage does the simpler
 * job for language lines.
 */
#include "script/script_check.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "script/file_entry_key.h"
#include "script/language_lines.h"
#include "script/setup_languages.h"
#include "script/setup_settings.h"
#include "util/text.h"

namespace tw {

// Stands in for the current folder when the settings are decoded, so a report does not depend on
// where the check runs. The rows below compare settings with this exact text to recognise a folder
// that is known only at setup time.
const char* const kCurrentFolderPlaceholder = "<the current folder>";

namespace {

// Selects the check of the raw text in validAs and the wording in typeName. String and Style
// values are not checked, so neither function has a case for them.
enum class Type { String, Integer, Boolean, Colour, Style, Root };

// One setting: where it stands in the script, how its text is checked, and how its decoded value
// is printed. The value function works on the decoded settings, so a row also shows the default of
// a key that the script leaves out.
struct SettingRow {
  const char* section;
  const char* key;
  Type type;
  std::function<std::string(const SetupSettings&)> value;
};

std::string yesNo(bool b) { return b ? "1" : "0"; }
std::string number(int32_t v) { return std::to_string(v); }

// Shows the number with its name. A number that rootName does not know, say 5, would print as "5
// (no predefined root)"; 0 stays a plain "0".
std::string root(int32_t v) {
  if (v == 0) return "0";
  std::string name = rootName(v);
  return std::to_string(v) + " (" + (name.empty() ? "no predefined root" : name) + ")";
}

// A placeholder inside another one loses its brackets.
std::string unbracketed(const std::string& value) {
  return value == kCurrentFolderPlaceholder ? value.substr(1, value.size() - 2) : value;
}

// The real value depends on the target machine, so the text describes the lookup instead: root,
// path, value name and the fallback. The whole is put in angle brackets, which is why the fallback
// loses its own.
std::string registryFolder(const FilesSettings& f) {
  return "<the registry value " + rootName(f.DF_ROOT) + "\\" + f.DF_PATH + " \"" +
         (f.DF_VALUE.empty() ? "(default)" : f.DF_VALUE) + "\"; when missing: " + unbracketed(f.DF_ERSATZ) + ">";
}

// Setup opens only the predefined roots; with any other DF_ROOT it takes DF_ERSATZ.
bool readsRegistry(const FilesSettings& f) { return f.DefaultFolderFromRegistry && !rootName(f.DF_ROOT).empty(); }

// Every key of the setup-start tables, in their order, with how the runtime decodes it.
std::vector<SettingRow> settingRows(const SetupScript& script) {
  using S = const SetupSettings&;
  // The order here is the order of the report's lines. The ShortFolderName row captures the script
  // by reference, so the rows must not outlive the script they were made from.
  std::vector<SettingRow> rows = {
      {"Background", "Caption", Type::String, [](S s) { return s.Background.Caption; }},
      {"Background", "Color1", Type::Colour, [](S s) { return formatColour(s.Background.Color1); }},
      {"Background", "Color2", Type::Colour, [](S s) { return formatColour(s.Background.Color2); }},
      {"Background", "Color3", Type::Colour, [](S s) { return formatColour(s.Background.Color3); }},
      {"Background", "Show", Type::Boolean, [](S s) { return yesNo(s.Background.Show); }},
      {"Background", "ShowCaption", Type::Boolean, [](S s) { return yesNo(s.Background.ShowCaption); }},
      {"Background", "Bill", Type::String, [](S s) { return s.Background.Bill; }},
      {"Background", "lbl", Type::String, [](S s) { return s.Background.lbl; }},
      {"Background", "lblFont", Type::String, [](S s) { return s.Background.lblFont; }},
      {"Background", "lblFontSize", Type::Integer, [](S s) { return number(s.Background.lblFontSize); }},
      {"Background", "lblFontColor", Type::Colour, [](S s) { return formatColour(s.Background.lblFontColor); }},
      {"Background", "lblShadowColor", Type::Colour, [](S s) { return formatColour(s.Background.lblShadowColor); }},
      {"Background", "lblFontStyle", Type::Style, [](S s) { return describeFontStyle(s.Background.lblFontStyle); }},
      {"Background", "lbl2", Type::String, [](S s) { return s.Background.lbl2; }},
      {"Background", "lbl2Font", Type::String, [](S s) { return s.Background.lbl2Font; }},
      {"Background", "lbl2FontSize", Type::Integer, [](S s) { return number(s.Background.lbl2FontSize); }},
      {"Background", "lbl2FontColor", Type::Colour, [](S s) { return formatColour(s.Background.lbl2FontColor); }},
      {"Background", "lbl2FontStyle", Type::Style, [](S s) { return describeFontStyle(s.Background.lbl2FontStyle); }},
      {"Background", "lblCr", Type::String, [](S s) { return s.Background.lblCr; }},
      {"Background", "lblCrFont", Type::String, [](S s) { return s.Background.lblCrFont; }},
      {"Background", "lblCrFontSize", Type::Integer, [](S s) { return number(s.Background.lblCrFontSize); }},
      {"Background", "lblCrFontColor", Type::Colour, [](S s) { return formatColour(s.Background.lblCrFontColor); }},
      {"Background", "lblCrFontStyle", Type::Style, [](S s) { return describeFontStyle(s.Background.lblCrFontStyle); }},
      {"Background", "logo", Type::String, [](S s) { return s.Background.logo; }},
      {"Background", "LblCrPos", Type::Integer, [](S s) { return number(s.Background.LblCrPos); }},
      {"Background", "ShowBill", Type::Boolean, [](S s) { return yesNo(s.Background.ShowBill); }},
      {"Dialogs", "LblReaName", Type::String, [](S s) { return s.Dialogs.LblReaName; }},
      {"Dialogs", "LblReaSize", Type::Integer, [](S s) { return number(s.Dialogs.LblReaSize); }},
      {"Dialogs", "LblReaStyle", Type::Style, [](S s) { return describeFontStyle(s.Dialogs.LblReaStyle); }},
      {"Dialogs", "LblLicName", Type::String, [](S s) { return s.Dialogs.LblLicName; }},
      {"Dialogs", "LblLicSize", Type::Integer, [](S s) { return number(s.Dialogs.LblLicSize); }},
      {"Dialogs", "LblLicStyle", Type::Style, [](S s) { return describeFontStyle(s.Dialogs.LblLicStyle); }},
      {"Setuptypes", "Typicial", Type::String, [](S s) { return s.Setuptypes.Typicial; }},
      {"Setuptypes", "TypicialDesc", Type::String, [](S s) { return s.Setuptypes.TypicialDesc; }},
      {"Setuptypes", "Minimal", Type::String, [](S s) { return s.Setuptypes.Minimal; }},
      {"Setuptypes", "MinimalDesc", Type::String, [](S s) { return s.Setuptypes.MinimalDesc; }},
      {"General", "Appname", Type::String, [](S s) { return s.General.Appname; }},
      {"General", "ShowReadme", Type::Boolean, [](S s) { return yesNo(s.General.ShowReadme); }},
      {"General", "ShowLicense", Type::Boolean, [](S s) { return yesNo(s.General.ShowLicense); }},
      {"General", "ShowDestination", Type::Boolean, [](S s) { return yesNo(s.General.ShowDestination); }},
      {"General", "AskForStartmenu", Type::Boolean, [](S s) { return yesNo(s.General.AskForStartmenu); }},
      {"General", "StartMenuDefName", Type::String, [](S s) { return s.General.StartMenuDefName; }},
      {"General", "Dw01", Type::Boolean, [](S s) { return yesNo(s.General.Dw01); }},
      {"General", "UninstallString", Type::String, [](S s) { return s.General.UninstallString; }},
      {"General", "AppVersion", Type::String, [](S s) { return s.General.AppVersion; }},
      {"General", "Publisher", Type::String, [](S s) { return s.General.Publisher; }},
      {"General", "Rollback", Type::Boolean, [](S s) { return yesNo(s.General.Rollback); }},
      {"Finish", "Show", Type::Boolean, [](S s) { return yesNo(s.Finish.Show); }},
      {"Finish", "Restart", Type::Boolean, [](S s) { return yesNo(s.Finish.Restart); }},
      {"Finish", "ReadmeFile", Type::String, [](S s) { return s.Finish.ReadmeFile; }},
      {"Finish", "ProgramFile", Type::String, [](S s) { return s.Finish.ProgramFile; }},
      {"Finish", "ReadmeFileHide", Type::Boolean, [](S s) { return yesNo(s.Finish.ReadmeFileHide); }},
      {"Finish", "ProgramFileHide", Type::Boolean, [](S s) { return yesNo(s.Finish.ProgramFileHide); }},
      {"Finish", "ShowMsg", Type::Boolean, [](S s) { return yesNo(s.Finish.ShowMsg); }},
      {"Finish", "ShowMsgT", Type::String, [](S s) { return s.Finish.ShowMsgT; }},
      {"Userdata", "Show", Type::Boolean, [](S s) { return yesNo(s.Userdata.Show); }},
      {"Userdata", "Name", Type::Boolean, [](S s) { return yesNo(s.Userdata.Name); }},
      {"Userdata", "Company", Type::Boolean, [](S s) { return yesNo(s.Userdata.Company); }},
      {"Userdata", "NameOpt", Type::Boolean, [](S s) { return yesNo(s.Userdata.NameOpt); }},
      {"Userdata", "CompanyOpt", Type::Boolean, [](S s) { return yesNo(s.Userdata.CompanyOpt); }},
      {"Files", "DefaultFolder", Type::String,
       [](S s) { return readsRegistry(s.Files) ? registryFolder(s.Files) : s.Files.DefaultFolder; }},
      {"Files", "DF_ROOT", Type::Root, [](S s) { return root(s.Files.DF_ROOT); }},
      {"Files", "DF_ERSATZ", Type::String, [](S s) { return s.Files.DF_ERSATZ; }},
      {"Files", "DF_VALUE", Type::String, [](S s) { return s.Files.DF_VALUE; }},
      {"Files", "DF_PATH", Type::String, [](S s) { return s.Files.DF_PATH; }},
      {"Files", "ShortFolderName", Type::String,
       [&script](S s) {
         // A key present in the script wins, even with an empty value. Otherwise the name derives
         // from the default folder, and where that folder is known only at setup time the row
         // describes the derivation instead of giving a name.
         if (script.hasKey("Files", "ShortFolderName")) return s.Files.ShortFolderName;
         const std::string currentFolderElement = "the last element of the current folder";
         if (readsRegistry(s.Files)) {
           // The placeholder is no path, so taking its last element would give nonsense; it gets a
           // description of its own. A real DF_ERSATZ is cut down to its last element here.
           std::string fallback = s.Files.DF_ERSATZ == kCurrentFolderPlaceholder ? currentFolderElement
                                                                                 : lastFolderElement(s.Files.DF_ERSATZ);
           return "<the last element of the registry value; when missing: " + fallback + ">";
         }
         // "**reg" without a root, and no DF_ERSATZ: the folder is the current one.
         if (s.Files.DefaultFolder == kCurrentFolderPlaceholder) return "<" + currentFolderElement + ">";
         return s.Files.ShortFolderName;
       }},
      {"Files", "CustomSupported", Type::Boolean, [](S s) { return yesNo(s.Files.CustomSupported); }},
      {"Files", "Components", Type::Integer, [](S s) { return number(s.Files.Components); }},
  };
  return rows;
}

// Keys read at installation or by the authoring tool, beyond the setup-start tables.
const std::map<std::string, std::vector<const char*>>& otherKnownKeys() {
  // The section names must be lower case, because knownScriptKeys looks up their display spelling
  // without regard to case. Being a map, it is walked in alphabetical order, not in the order
  // written.
  static const std::map<std::string, std::vector<const char*>> keys = {
      {"background", {"LogoSourceFile", "SourceBill"}},
      {"general", {"UndoFileName", "RunBeforeUninstall", "SetupBuild", "SingleEXE", "LicenseSourceFile",
                   "ReadmeSourceFile", "SetupLanguage", "SetupLanguages"}},
      {"finish", {"RunProgram", "RunReadme"}},
      {"files", {"Disksize", "Multidisk"}},
      {"registry", {"Regs"}},
      {"ini", {"inis"}},
      {"env", {"envs"}},
      {"startmenu", {"sms"}},
  };
  return keys;
}

// A family of numbered sections. The count stands under countKey in the header section and the
// entries in sections named prefix plus number: "Regs=2" in [Registry] announces [Reg1] and
// [Reg2], each of which may hold the listed keys.
struct NumberedEntries {
  const char* header;
  const char* countKey;
  const char* prefix;
  std::vector<const char*> keys;
};

const std::vector<NumberedEntries>& numberedEntries() {
  static const std::vector<NumberedEntries> all = {
      {"Registry", "Regs", "Reg", {"Do", "Root", "Method", "path", "NAME", "TYPE", "VALUE"}},
      {"ini", "inis", "ini", {"file", "section", "name", "value"}},
      {"env", "envs", "env", {"mode", "name", "value"}},
      {"Startmenu", "sms", "sm", {"name", "path", "to", "parameter", "workdir", "iconfile", "iconindex"}},
  };
  return all;
}

constexpr const char* kUtf8Mark = "\xEF\xBB\xBF";

// The keys of a component section that are no file entries. Any other key in such a section has to
// pass splitFileEntryKey.
const char* kComponentKeys[] = {"Desc", "Size", "Required", "Groups", "defaultdir"};

// The number n of a name "prefix" + n (decimal, no leading zero), any letter case.
std::optional<int32_t> numberAfter(std::string_view name, std::string_view prefix) {
  if (!startsWithIgnoreCase(name, prefix)) return std::nullopt;
  std::string_view digits = name.substr(prefix.size());
  // At least one digit is required, so [ini] itself is not taken for a numbered [ini1]. A leading
  // zero is refused because names are built with to_string: "C01" is a different key from "C1".
  // Ten digits are enough for the largest int32_t.
  if (digits.empty() || digits[0] == '0' || digits.size() > 10) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  auto v = parseUInt64(digits);
  // Ten digits can still exceed the range: 2147483647 passes, 2147483648 does not. This keeps the
  // cast below from changing the value.
  if (!v || *v > 2147483647u) return std::nullopt;
  return static_cast<int32_t>(*v);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Completes the sentence "... is not ...". String and Style give an empty text, which checkScript
// never prints since it skips those types first.
const char* typeName(Type t) {
  switch (t) {
    case Type::Integer: return "an integer";
    case Type::Boolean: return "a boolean (an integer)";
    case Type::Colour: return "a colour";
    case Type::Root: return "a registry root";
    default: return "";
  }
}

// Booleans and roots are accepted as any integer that parseInt32 takes, so "7" passes as a
// boolean. Whether a root number is a predefined one is not tested here.
bool validAs(Type t, const std::string& v) {
  switch (t) {
    case Type::Integer:
    case Type::Boolean:
    case Type::Root: return parseInt32(v).has_value();
    case Type::Colour: return parseColour(v).has_value();
    default: return true;
  }
}

std::string quoted(const std::string& s) { return "\"" + printable(s) + "\""; }

const char* stateName(ComponentState s) {
  switch (s) {
    case ComponentState::Checked: return "checked";
    case ComponentState::Required: return "required";
    default: return "unchecked";
  }
}

}  // namespace

// Makes control characters visible, so a value always stays on one line of the report. Tabs and
// bytes from 0x80 up pass unchanged.
std::string printable(const std::string& text) {
  std::string out;
  // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative, fail the
  // test against 0x20 and be printed as control codes.
  for (unsigned char c : text) {
    if (c >= 0x20 || c == '\t') {
      out += static_cast<char>(c);
    } else if (c == '\r') {
      out += "<CR>";
    } else if (c == '\n') {
      out += "<LF>";
    } else {
      // The longest result, such as "<0x1A>", takes six characters and the terminating zero.
      char b[8];
      std::snprintf(b, sizeof b, "<0x%02X>", c);
      out += b;
    }
  }
  return out;
}

CheckReport checkScript(const SetupScript& script) {
  CheckReport report;
  auto warn = [&](int line, std::string text) { report.warnings.push_back({line, std::move(text)}); };
  // Registry and current folder are replaced by NoRegistry and the placeholder, so the same script
  // gives the same report on any machine.
  const SetupSettings settings = SetupSettings::read(script, NoRegistry(), kCurrentFolderPlaceholder);
  const std::vector<SettingRow> rows = settingRows(script);

  for (const SettingRow& r : rows) report.lines.push_back(std::string(r.section) + "/" + r.key + "=" + printable(r.value(settings)));
  // The component texts are parallel to items, so index i must be valid in all of them. Components
  // are numbered from 1 in the report, as in the keys C1, C2.
  for (size_t i = 0; i < settings.components.items.size(); ++i) {
    const ComponentListItem& c = settings.components.items[i];
    report.lines.push_back("Component " + std::to_string(i + 1) + "=" + printable(c.name) +
                           " | Desc=" + printable(settings.components.CpsDescs[i]) +
                           " | Size=" + printable(settings.components.CpsSizes[i]) +
                           " | Required=" + printable(settings.components.CpsRequired[i]) +
                           " | Groups=" + printable(c.groups) + " | " + stateName(c.state));
  }

  // Which keys each read section may hold; component sections also take file entries.
  std::map<std::string, std::set<std::string>> known;  // lower-case section -> lower-case keys
  std::set<std::string> componentSections;
  std::map<std::string, std::string> notReadBecause;    // lower-case section -> reason
  // Both names are lowered here, and each lookup in these collections lowers its own as well; a
  // name stored in another way would never be found.
  auto add = [&](const std::string& section, const char* key) { known[asciiLower(section)].insert(asciiLower(key)); };
  for (const SettingRow& r : rows) add(r.section, r.key);
  for (const auto& [section, keys] : otherKnownKeys())
    for (const char* k : keys) add(section, k);
  for (const char* s : {"Dialogs", "Setuptypes", "Userdata"}) known[asciiLower(s)];

  // The number as written in the script, used in the messages. The loops run over the component
  // items that were actually read.
  const int32_t components = settings.Files.Components;
  const ScriptEntry* componentsEntry = script.entry("Files", "Components");
  for (int32_t n = 1; n <= static_cast<int32_t>(settings.components.items.size()); ++n) {
    std::string key = "C" + std::to_string(n);
    // Added before the tests below, so a C key that names a missing section gets that one warning
    // and is not reported as unknown too.
    add("Files", key.c_str());
    const ScriptEntry* e = script.entry("Files", key);
    if (!e) {
      warn(componentsEntry ? componentsEntry->line : 0,
           "Components is " + std::to_string(components) + " but there is no " + key + "; component " +
               std::to_string(n) + " gets an empty name");
      continue;
    }
    if (!script.section(e->value)) {
      warn(e->line, key + " names the section [" + printable(e->value) + "], which the script does not have");
      continue;
    }
    componentSections.insert(asciiLower(e->value));
    for (const char* k : kComponentKeys) add(e->value, k);
  }
  if (const ScriptSection* files = script.section("Files")) {
    for (const ScriptEntry& e : files->entries) {
      auto n = numberAfter(e.key, "C");
      // The address test picks the first entry with this name, the one that lookups return. A
      // second "C9" is left to the walk below, which reports it as a repeat.
      if (n && *n > static_cast<int32_t>(settings.components.items.size()) && script.entry("Files", e.key) == &e) {
        warn(e.line, e.key + " is beyond Components (" + std::to_string(components) + ") and is not read");
        // Marks the key as known, so the walk below does not warn about the same line again.
        add("Files", e.key.c_str());  // said once is enough
      }
    }
  }

  for (const NumberedEntries& ne : numberedEntries()) {
    const int32_t count = script.readInteger(ne.header, ne.countKey, 0);
    const ScriptEntry* countEntry = script.entry(ne.header, ne.countKey);
    // A huge count in a short script would otherwise give a warning for every number up to it. The
    // bound is the larger of the script's line count and kMaxUnbackedComponents; the message still
    // shows the full count. A count of 0 or less runs no round.
    const int32_t limit = std::min(count, std::max(script.lineCount(), kMaxUnbackedComponents));
    for (int32_t k = 1; k <= limit; ++k) {
      std::string name = ne.prefix + std::to_string(k);
      if (!script.section(name)) {
        warn(countEntry ? countEntry->line : 0,
             std::string(ne.countKey) + " is " + std::to_string(count) + " but there is no section [" + name + "]");
        continue;
      }
      // The keys are added only for a section that exists, so the known names do not fill up with
      // sections the script lacks.
      for (const char* key : ne.keys) add(name, key);
    }
    for (const ScriptSection& s : script.sections()) {
      auto k = numberAfter(s.name, ne.prefix);
      // With "Regs=2", [Reg3] gets its reason here, and the warning itself comes from the walk
      // below. A section that is already known, for example because a C key names [Reg3] as a
      // component, is left out since it is read after all.
      if (k && *k > count && !known.count(asciiLower(s.name)))
        notReadBecause[asciiLower(s.name)] = "is beyond " + std::string(ne.countKey) + " (" + std::to_string(count) + ")";
    }
  }

  for (const ScriptStrayLine& l : script.preamble()) {
    if (isScriptComment(l.text)) continue;
    // The mark stands before the "[" of the first header, so that line is not recognised as a
    // header and lands in the preamble. It gets a message of its own, because in many editors the
    // mark cannot be seen.
    if (l.line == 1 && l.text.compare(0, 3, kUtf8Mark) == 0)
      warn(l.line, "the file starts with a UTF-8 byte-order mark, which setup reads as text, so this line is no "
                   "section header and is ignored; save the script as ANSI");
    else
      warn(l.line, "a line before the first section is ignored");
  }

  std::map<std::string, int> firstSectionLine;
  for (const ScriptSection& s : script.sections()) {
    const std::string lower = asciiLower(s.name);
    // try_emplace leaves an existing element alone, so the map keeps the line of the first
    // section, and each later repeat refers to that one. The contents of a repeat are skipped, as
    // nothing in them is read.
    auto [first, isFirst] = firstSectionLine.try_emplace(lower, s.line);
    if (!isFirst) {
      warn(s.line, "section [" + printable(s.name) + "] repeats the one on line " + std::to_string(first->second) +
                       "; only the first is read");
      continue;
    }
    // Tested after the repeat check, so a second section of this name is still reported, while its
    // keys are never looked at.
    if (equalsIgnoreCase(s.name, "ProjectSettings")) continue;  // the authoring tool's own
    auto knownKeys = known.find(lower);
    const bool component = componentSections.count(lower) > 0;
    if (knownKeys == known.end() && !component) {
      // A numbered section past its count gets the precise reason collected above; any other
      // unknown section gets the general text.
      auto reason = notReadBecause.find(lower);
      warn(s.line, "section [" + printable(s.name) + "] " +
                       (reason != notReadBecause.end() ? reason->second + " and is not read"
                                                       : std::string("is read by neither setup nor twpack")));
      continue;
    }
    for (const ScriptStrayLine& l : s.strays)
      if (!isScriptComment(l.text)) warn(l.line, "a line without \"=\" that is no section header defines nothing");
    std::map<std::string, int> firstKeyLine;
    for (const ScriptEntry& e : s.entries) {
      const std::string key = asciiLower(e.key);
      // The key is recorded before the test for blanks, so after "Show= 1" a later "Show=0" still
      // counts as a repeat.
      auto [firstKey, isFirstKey] = firstKeyLine.try_emplace(key, e.line);
      // Blanks belong to the key and the value: "Show = 1" defines "Show " with the value " 1".
      // That key differs from "Show", so this test comes first and spares the line a second, less
      // helpful warning about an unknown key.
      const bool blanks = (!e.key.empty() && isBlank(e.key.back())) || (!e.value.empty() && isBlank(e.value.front()));
      if (blanks) {
        warn(e.line, "blanks around \"=\": this line defines the key " + quoted(e.key) + " with the value " +
                         quoted(e.value));
        continue;
      }
      if (!isFirstKey) {
        warn(e.line, "the key " + quoted(e.key) + " repeats the one on line " + std::to_string(firstKey->second) +
                         "; only the first is read");
        continue;
      }
      // Known keys go first, so "Desc" or "Size" in a component section is not tried as a file
      // entry.
      const bool isKnown = knownKeys != known.end() && knownKeys->second.count(key) > 0;
      if (isKnown) continue;
      if (component) {
        if (!splitFileEntryKey(e.key))
          warn(e.line, "the file entry key " + quoted(e.key) + " does not split into two quoted fields");
        continue;
      }
      warn(e.line, "the key " + quoted(e.key) + " in [" + printable(s.name) + "] is read by neither setup nor twpack");
    }
  }

  for (const SettingRow& r : rows) {
    if (r.type == Type::String || r.type == Type::Style) continue;
    // entry() gives the line that setup would use, so repeated keys are not checked. A key that is
    // absent is no fault, its default applies.
    const ScriptEntry* e = script.entry(r.section, r.key);
    if (e && !validAs(r.type, e->value))
      warn(e->line, quoted(e->value) + " is not " + typeName(r.type) + "; " + r.section + "/" + r.key +
                        " keeps its default");
  }

  if (const ScriptEntry* several = script.entry("General", "SetupLanguages")) {
    // Holds the codes as findLanguageCode returns them, not as the script writes them. Each item
    // gets at most one warning: an unknown code first, then a repeat, then a missing table. An
    // item with its own file needs no shipped table.
    std::set<std::string> seen;
    for (const LanguageItem& item : parseLanguageItems(several->value)) {
      const LanguageInfo* l = findLanguageCode(item.code);
      if (!l)
        warn(several->line, "SetupLanguages: " + quoted(item.code) + " is not a language code (" + languageCodeList() + ")");
      else if (!seen.insert(l->code).second)
        warn(several->line, "SetupLanguages: " + std::string(l->code) + " is named twice");
      else if (item.file.empty() && !l->shippedName)
        warn(several->line, "SetupLanguages: no table ships for " + std::string(l->code) + "; give yours as " + l->code +
                                "=file.lng");
    }
    // SetupLanguage is worth a warning only beside SetupLanguages; alone it is an ordinary known
    // key.
    if (const ScriptEntry* one = script.entry("General", "SetupLanguage"))
      warn(one->line, "SetupLanguage is not used beside SetupLanguages");
  }

  std::stable_sort(report.warnings.begin(), report.warnings.end(),
                   [](const CheckWarning& a, const CheckWarning& b) { return a.line < b.line; });
  return report;
}

// Lists the names without a script to read. Numbered and component names appear as patterns such
// as "C<n>" and "<component>", since their real names depend on the script.
std::vector<KnownScriptKey> knownScriptKeys() {
  std::vector<KnownScriptKey> keys;
  // The rows refer to this script, so it has to live as long as they do. Their value functions are
  // not called here; only the section and key names are used.
  const SetupScript empty;
  for (const SettingRow& r : settingRows(empty)) keys.push_back({r.section, r.key});
  keys.push_back({"Files", "C<n>"});
  for (const auto& [section, names] : otherKnownKeys()) {
    // The map's names are lower case; the numbered headers' spelling comes from their table.
    std::string spelled = section;
    // A section with setting rows takes its spelling from them, so "background" becomes
    // "Background". One that has only numbered entries, such as "registry", gets "Registry" from
    // the loop that follows.
    for (const SettingRow& r : settingRows(empty))
      if (equalsIgnoreCase(r.section, section)) spelled = r.section;
    for (const NumberedEntries& ne : numberedEntries())
      if (equalsIgnoreCase(ne.header, section)) spelled = ne.header;
    for (const char* k : names) keys.push_back({spelled, k});
  }
  for (const NumberedEntries& ne : numberedEntries())
    for (const char* k : ne.keys) keys.push_back({std::string(ne.prefix) + "<n>", k});
  for (const char* k : kComponentKeys) keys.push_back({"<component>", k});
  return keys;
}

CheckReport checkLanguage(const LanguageTable& table) {
  CheckReport report;
  if (table.fileLineCount() > 0 && table.text(1).compare(0, 3, kUtf8Mark) == 0)
    report.warnings.push_back({1, "the file starts with a UTF-8 byte-order mark, which setup shows as part of "
                                  "language line 1; save the file as ANSI"});
  for (size_t i = 0; i < kLanguageLinesUsedCount; ++i) {
    const int line = kLanguageLinesUsed[i].line;
    report.lines.push_back("Language/" + std::to_string(line) + "=" + printable(table.text(line)));
    // Lines are stored without gaps from 1 on, so a number above the count means the file ended
    // before it. With 140 lines read, 140 is present and 141 is missing. A line that is present
    // but empty gives no warning.
    if (line > table.fileLineCount())
      report.warnings.push_back({line, "language line " + std::to_string(line) + " is missing; " +
                                           (isUninstallerLine(kLanguageLinesUsed[i])
                                                ? std::string("the uninstaller shows its English text")
                                                : "setup shows \"" + std::string(kUndefinedLanguageText) + "\"")});
  }
  return report;
}

}  // namespace tw
