#include "script/setup_settings.h"

#include <algorithm>

#include "util/text.h"

namespace tw {

std::string lastFolderElement(const std::string& folder) {
  std::string f = folder;
  if (!f.empty() && f.back() == '\\') f.pop_back();
  size_t cut = f.find_last_of("\\:");
  return cut == std::string::npos ? f : f.substr(cut + 1);
}

int32_t listedComponentCount(const SetupScript& script, int32_t count) {
  return std::min(count, std::max(script.lineCount(), kMaxUnbackedComponents));
}

ComponentList readComponentList(const SetupScript& script) {
  ComponentList list;
  const int32_t count = listedComponentCount(script, script.readInteger("Files", "Components", 0));
  for (int32_t n = 1; n <= count; ++n) {
    ComponentListItem item;
    item.name = script.readString("Files", "C" + std::to_string(n), "");
    list.CpsDescs.push_back(script.readString(item.name, "Desc", ""));
    list.CpsSizes.push_back(script.readString(item.name, "Size", "0"));
    list.CpsRequired.push_back(script.readString(item.name, "Required", "0"));
    item.groups = script.readString(item.name, "Groups", "111");
    if (item.groups.size() >= 3 && item.groups[2] == '1') item.state = ComponentState::Checked;
    if (list.CpsRequired.back() == "1") item.state = ComponentState::Required;
    list.items.push_back(std::move(item));
  }
  return list;
}

SetupSettings SetupSettings::read(const SetupScript& s, const RegistryReader& registry,
                                  const std::string& currentFolder) {
  SetupSettings r;
  BackgroundSettings& b = r.Background;
  const char* bg = "Background";
  b.Caption = s.readString(bg, "Caption", "");
  b.Color1 = s.readColour(bg, "Color1", b.Color1);
  b.Color2 = s.readColour(bg, "Color2", b.Color2);
  b.Color3 = s.readColour(bg, "Color3", b.Color3);
  b.Show = s.readBool(bg, "Show", b.Show);
  b.ShowCaption = s.readBool(bg, "ShowCaption", b.ShowCaption);
  b.Bill = s.readString(bg, "Bill", "");
  b.lbl = s.readString(bg, "lbl", "");
  b.lblFont = s.readString(bg, "lblFont", b.lblFont);
  b.lblFontSize = s.readInteger(bg, "lblFontSize", b.lblFontSize);
  b.lblFontColor = s.readColour(bg, "lblFontColor", b.lblFontColor);
  b.lblShadowColor = s.readColour(bg, "lblShadowColor", b.lblShadowColor);
  b.lblFontStyle = s.readFontStyle(bg, "lblFontStyle", "0000");
  b.lbl2 = s.readString(bg, "lbl2", "");
  b.lbl2Font = s.readString(bg, "lbl2Font", b.lbl2Font);
  b.lbl2FontSize = s.readInteger(bg, "lbl2FontSize", b.lbl2FontSize);
  b.lbl2FontColor = s.readColour(bg, "lbl2FontColor", b.lbl2FontColor);
  b.lbl2FontStyle = s.readFontStyle(bg, "lbl2FontStyle", "0000");
  b.lblCr = s.readString(bg, "lblCr", "");
  b.lblCrFont = s.readString(bg, "lblCrFont", b.lblCrFont);
  b.lblCrFontSize = s.readInteger(bg, "lblCrFontSize", b.lblCrFontSize);
  b.lblCrFontColor = s.readColour(bg, "lblCrFontColor", b.lblCrFontColor);
  b.lblCrFontStyle = s.readFontStyle(bg, "lblCrFontStyle", "0000");

  DialogsSettings& d = r.Dialogs;
  d.LblReaName = s.readString("Dialogs", "LblReaName", d.LblReaName);
  d.LblReaSize = s.readInteger("Dialogs", "LblReaSize", d.LblReaSize);
  d.LblReaStyle = s.readFontStyle("Dialogs", "LblReaStyle", "00", 2);
  d.LblLicName = s.readString("Dialogs", "LblLicName", d.LblLicName);
  d.LblLicSize = s.readInteger("Dialogs", "LblLicSize", d.LblLicSize);
  d.LblLicStyle = s.readFontStyle("Dialogs", "LblLicStyle", "00", 2);

  b.logo = s.readString(bg, "logo", "");
  b.LblCrPos = s.readInteger(bg, "LblCrPos", b.LblCrPos);

  SetuptypesSettings& t = r.Setuptypes;
  t.Typicial = s.readString("Setuptypes", "Typicial", "");
  t.TypicialDesc = s.readString("Setuptypes", "TypicialDesc", "");
  t.Minimal = s.readString("Setuptypes", "Minimal", "");
  t.MinimalDesc = s.readString("Setuptypes", "MinimalDesc", "");

  GeneralSettings& g = r.General;
  g.Appname = s.readString("General", "Appname", "");
  g.ShowReadme = s.readBool("General", "ShowReadme", g.ShowReadme);
  g.ShowLicense = s.readBool("General", "ShowLicense", g.ShowLicense);
  g.ShowDestination = s.readBool("General", "ShowDestination", g.ShowDestination);
  g.AskForStartmenu = s.readBool("General", "AskForStartmenu", g.AskForStartmenu);
  g.StartMenuDefName = s.readString("General", "StartMenuDefName", g.Appname);
  g.Dw01 = s.readBool("General", "Dw01", g.Dw01);

  FinishSettings& f = r.Finish;
  f.Show = s.readBool("Finish", "Show", f.Show);
  f.Restart = s.readBool("Finish", "Restart", f.Restart);
  f.ReadmeFile = asciiLower(s.readString("Finish", "ReadmeFile", ""));
  f.ProgramFile = asciiLower(s.readString("Finish", "ProgramFile", ""));
  f.ReadmeFileHide = s.readBool("Finish", "ReadmeFileHide", f.ReadmeFileHide);
  f.ProgramFileHide = s.readBool("Finish", "ProgramFileHide", f.ProgramFileHide);
  f.ShowMsg = s.readBool("Finish", "ShowMsg", f.ShowMsg);
  if (f.ShowMsg) f.ShowMsgT = s.readString("Finish", "ShowMsgT", "");

  UserdataSettings& u = r.Userdata;
  u.Show = s.readBool("Userdata", "Show", u.Show);
  u.Name = s.readBool("Userdata", "Name", u.Name);
  u.Company = s.readBool("Userdata", "Company", u.Company);
  u.NameOpt = s.readBool("Userdata", "NameOpt", u.NameOpt);
  u.CompanyOpt = s.readBool("Userdata", "CompanyOpt", u.CompanyOpt);

  FilesSettings& fs = r.Files;
  fs.DefaultFolder = s.readString("Files", "DefaultFolder", "");
  fs.DF_ROOT = s.readRoot("Files", "DF_ROOT", 0);
  fs.DF_ERSATZ = s.readString("Files", "DF_ERSATZ", currentFolder);
  fs.DF_VALUE = s.readString("Files", "DF_VALUE", "");
  fs.DF_PATH = s.readString("Files", "DF_PATH", "");
  if (equalsIgnoreCase(fs.DefaultFolder, "**reg")) {
    fs.DefaultFolderFromRegistry = true;
    std::optional<std::string> found;
    if (fs.DF_ROOT != 0) found = registry.readString(fs.DF_ROOT, fs.DF_PATH, fs.DF_VALUE);
    fs.DefaultFolder = found ? *found : fs.DF_ERSATZ;
  }
  b.ShowBill = s.readBool(bg, "ShowBill", b.ShowBill);
  fs.ShortFolderName = s.readString("Files", "ShortFolderName", lastFolderElement(fs.DefaultFolder));
  fs.CustomSupported = s.readBool("Files", "CustomSupported", fs.CustomSupported);
  fs.Components = s.readInteger("Files", "Components", 0);
  r.components = readComponentList(s);
  g.UninstallString = s.readString("General", "UninstallString", g.Appname);
  g.AppVersion = s.readString("General", "AppVersion", "");
  g.Publisher = s.readString("General", "Publisher", "");
  g.Rollback = s.readBool("General", "Rollback", g.Rollback);
  r.Wizard.DestinationFolder = fs.DefaultFolder;
  r.Wizard.StartMenuGroup = g.StartMenuDefName;
  return r;
}

}  // namespace tw
