#include "script/setup_settings.h"

#include <algorithm>

#include "util/text.h"

namespace tw {

// "C:\Games\Foo\" loses its final backslash and gives "Foo". "C:\" becomes "C:" and gives the
// empty text, as nothing follows the colon. A text with neither separator is returned whole.
std::string lastFolderElement(const std::string& folder) {
  std::string f = folder;
  if (!f.empty() && f.back() == '\\') f.pop_back();
  size_t cut = f.find_last_of("\\:");
  return cut == std::string::npos ? f : f.substr(cut + 1);
}

// Keeps a huge count in a short script from driving a huge loop: 5000 components in a script of 40
// lines become 1024, while 1500 in one of 2000 lines stay 1500. A negative count passes through,
// and a loop from 1 then does not run.
int32_t listedComponentCount(const SetupScript& script, int32_t count) {
  return std::min(count, std::max(script.lineCount(), kMaxUnbackedComponents));
}

// The items and the three Cps vectors grow together, one element per turn, so one index means the
// same component in all four. Anything that skips a component must skip it in each of them.
ComponentList readComponentList(const SetupScript& script) {
  ComponentList list;
  const int32_t count = listedComponentCount(script, script.readInteger("Files", "Components", 0));
  for (int32_t n = 1; n <= count; ++n) {
    ComponentListItem item;
    // A missing Cn still takes its place in the list, with an empty name, so later components keep
    // their numbers.
    item.name = script.readString("Files", "C" + std::to_string(n), "");
    list.CpsDescs.push_back(script.readString(item.name, "Desc", ""));
    list.CpsSizes.push_back(script.readString(item.name, "Size", "0"));
    list.CpsRequired.push_back(script.readString(item.name, "Required", "0"));
    item.groups = script.readString(item.name, "Groups", "111");
    // Only the third character decides: "001" starts checked and "110" unchecked, as does a text
    // shorter than three. An absent Groups reads as "111" and so starts checked.
    if (item.groups.size() >= 3 && item.groups[2] == '1') item.state = ComponentState::Checked;
    // Comes after the Groups test because it overrides it. The text is compared, not its number,
    // so "01" does not make a component required.
    if (list.CpsRequired.back() == "1") item.state = ComponentState::Required;
    list.items.push_back(std::move(item));
  }
  return list;
}

namespace {

// Each key read by one call, not with its temporaries built and destroyed inline at every
// line: 5 KB less code in setup.exe. A value that the script lacks keeps what it holds.
struct SectionReader {
  const SetupScript& script;
  const char* section;

  void text(std::string& to, const char* key, std::string_view fallback) const {
    to = script.readString(section, key, fallback);
  }
  void style(FontStyle& to, const char* key, const char* fallback, int positions = 4) const {
    to = script.readFontStyle(section, key, fallback, positions);
  }
  void value(bool& to, const char* key) const { to = script.readBool(section, key, to); }
  void value(int32_t& to, const char* key) const { to = script.readInteger(section, key, to); }
  void value(Colour& to, const char* key) const { to = script.readColour(section, key, to); }
};

}  // namespace

SetupSettings SetupSettings::read(const SetupScript& s, const RegistryReader& registry,
                                  const std::string& currentFolder) {
  SetupSettings r;
  const SectionReader background{s, "Background"}, dialogs{s, "Dialogs"}, types{s, "Setuptypes"},
      general{s, "General"}, finish{s, "Finish"}, userdata{s, "Userdata"}, files{s, "Files"};
  BackgroundSettings& b = r.Background;
  background.text(b.Caption, "Caption", "");
  background.value(b.Color1, "Color1");
  background.value(b.Color2, "Color2");
  background.value(b.Color3, "Color3");
  background.value(b.Show, "Show");
  background.value(b.ShowCaption, "ShowCaption");
  background.text(b.Bill, "Bill", "");
  background.text(b.lbl, "lbl", "");
  background.text(b.lblFont, "lblFont", b.lblFont);
  background.value(b.lblFontSize, "lblFontSize");
  background.value(b.lblFontColor, "lblFontColor");
  background.value(b.lblShadowColor, "lblShadowColor");
  background.style(b.lblFontStyle, "lblFontStyle", "0000");
  background.text(b.lbl2, "lbl2", "");
  background.text(b.lbl2Font, "lbl2Font", b.lbl2Font);
  background.value(b.lbl2FontSize, "lbl2FontSize");
  background.value(b.lbl2FontColor, "lbl2FontColor");
  background.style(b.lbl2FontStyle, "lbl2FontStyle", "0000");
  background.text(b.lblCr, "lblCr", "");
  background.text(b.lblCrFont, "lblCrFont", b.lblCrFont);
  background.value(b.lblCrFontSize, "lblCrFontSize");
  background.value(b.lblCrFontColor, "lblCrFontColor");
  background.style(b.lblCrFontStyle, "lblCrFontStyle", "0000");

  DialogsSettings& d = r.Dialogs;
  dialogs.text(d.LblReaName, "LblReaName", d.LblReaName);
  dialogs.value(d.LblReaSize, "LblReaSize");
  dialogs.style(d.LblReaStyle, "LblReaStyle", "00", 2);
  dialogs.text(d.LblLicName, "LblLicName", d.LblLicName);
  dialogs.value(d.LblLicSize, "LblLicSize");
  dialogs.style(d.LblLicStyle, "LblLicStyle", "00", 2);

  background.text(b.logo, "logo", "");
  background.value(b.LblCrPos, "LblCrPos");

  SetuptypesSettings& t = r.Setuptypes;
  types.text(t.Typicial, "Typicial", "");
  types.text(t.TypicialDesc, "TypicialDesc", "");
  types.text(t.Minimal, "Minimal", "");
  types.text(t.MinimalDesc, "MinimalDesc", "");

  GeneralSettings& g = r.General;
  general.text(g.Appname, "Appname", "");
  general.value(g.ShowReadme, "ShowReadme");
  general.value(g.ShowLicense, "ShowLicense");
  general.value(g.ShowDestination, "ShowDestination");
  general.value(g.AskForStartmenu, "AskForStartmenu");
  general.text(g.StartMenuDefName, "StartMenuDefName", g.Appname);
  general.value(g.Dw01, "Dw01");

  FinishSettings& f = r.Finish;
  finish.value(f.Show, "Show");
  finish.value(f.Restart, "Restart");
  f.ReadmeFile = asciiLower(s.readString("Finish", "ReadmeFile", ""));
  f.ProgramFile = asciiLower(s.readString("Finish", "ProgramFile", ""));
  finish.value(f.ReadmeFileHide, "ReadmeFileHide");
  finish.value(f.ProgramFileHide, "ProgramFileHide");
  finish.value(f.ShowMsg, "ShowMsg");
  if (f.ShowMsg) f.ShowMsgT = s.readString("Finish", "ShowMsgT", "");

  UserdataSettings& u = r.Userdata;
  userdata.value(u.Show, "Show");
  userdata.value(u.Name, "Name");
  userdata.value(u.Company, "Company");
  userdata.value(u.NameOpt, "NameOpt");
  userdata.value(u.CompanyOpt, "CompanyOpt");

  FilesSettings& fs = r.Files;
  files.text(fs.DefaultFolder, "DefaultFolder", "");
  fs.DF_ROOT = s.readRoot("Files", "DF_ROOT", 0);
  files.text(fs.DF_ERSATZ, "DF_ERSATZ", currentFolder);
  files.text(fs.DF_VALUE, "DF_VALUE", "");
  files.text(fs.DF_PATH, "DF_PATH", "");
  if (equalsIgnoreCase(fs.DefaultFolder, "**reg")) {
    fs.DefaultFolderFromRegistry = true;
    std::optional<std::string> found;
    if (fs.DF_ROOT != 0) found = registry.readString(fs.DF_ROOT, fs.DF_PATH, fs.DF_VALUE);
    fs.DefaultFolder = found ? *found : fs.DF_ERSATZ;
  }
  background.value(b.ShowBill, "ShowBill");
  files.text(fs.ShortFolderName, "ShortFolderName", lastFolderElement(fs.DefaultFolder));
  files.value(fs.CustomSupported, "CustomSupported");
  files.value(fs.Components, "Components");
  r.components = readComponentList(s);
  general.text(g.UninstallString, "UninstallString", g.Appname);
  general.text(g.AppVersion, "AppVersion", "");
  general.text(g.Publisher, "Publisher", "");
  general.value(g.Rollback, "Rollback");
  r.Wizard.DestinationFolder = fs.DefaultFolder;
  r.Wizard.StartMenuGroup = g.StartMenuDefName;
  return r;
}

}  // namespace tw
