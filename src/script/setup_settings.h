// The setup settings: every value the setup start takes from the script, named by section
// and key (settings.General.Appname), with the component list built from Files/C1..Cn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/registry_reader.h"
#include "script/script_value.h"
#include "script/setup_script.h"

namespace tw {

struct BackgroundSettings {
  std::string Caption;
  Colour Color1 = 8421376;
  Colour Color2 = 8421376;
  Colour Color3 = 8421376;
  bool Show = false;
  bool ShowCaption = true;
  std::string Bill;
  std::string lbl;
  std::string lblFont = "Arial";
  int32_t lblFontSize = 16;
  Colour lblFontColor = 0;
  Colour lblShadowColor = 2147483653u;  // the system window colour
  FontStyle lblFontStyle;
  std::string lbl2;
  std::string lbl2Font = "Arial";
  int32_t lbl2FontSize = 10;
  Colour lbl2FontColor = 0;
  FontStyle lbl2FontStyle;
  std::string lblCr;
  std::string lblCrFont = "Arial";
  int32_t lblCrFontSize = 10;
  Colour lblCrFontColor = 0;
  FontStyle lblCrFontStyle;
  std::string logo;
  int32_t LblCrPos = 0;  // 0 level with the title, 1 left margin, 2 centred, 3 right; others as 1
  bool ShowBill = false;
};

// Fonts of the wizard's readme and licence panes; their styles know bold and italic only.
struct DialogsSettings {
  std::string LblReaName = "Arial";
  int32_t LblReaSize = 8;
  FontStyle LblReaStyle;
  std::string LblLicName = "Arial";
  int32_t LblLicSize = 8;
  FontStyle LblLicStyle;
};

struct SetuptypesSettings {  // the script spells "Typicial"
  std::string Typicial;
  std::string TypicialDesc;
  std::string Minimal;
  std::string MinimalDesc;
};

struct GeneralSettings {
  std::string Appname;
  bool ShowReadme = false;
  bool ShowLicense = false;
  bool ShowDestination = true;
  bool AskForStartmenu = true;
  std::string StartMenuDefName;  // default: Appname
  bool Dw01 = false;
  std::string UninstallString;   // default: Appname
  // The product's entry in the list of installed programs shows these when they are set.
  std::string AppVersion;
  std::string Publisher;
  // 1: a run that ends aborted undoes what it changed.
  bool Rollback = false;
};

struct FinishSettings {
  bool Show = true;
  bool Restart = false;
  std::string ReadmeFile;   // lower case
  std::string ProgramFile;  // lower case
  bool ReadmeFileHide = false;
  bool ProgramFileHide = false;
  bool ShowMsg = false;
  std::string ShowMsgT;  // read only when ShowMsg is on
};

struct UserdataSettings {
  bool Show = false;
  bool Name = false;
  bool Company = false;
  bool NameOpt = true;
  bool CompanyOpt = true;
};

struct FilesSettings {
  // The default destination folder, after the registry lookup when the script says "**reg".
  std::string DefaultFolder;
  bool DefaultFolderFromRegistry = false;  // the script's value was "**reg"
  int32_t DF_ROOT = 0;
  std::string DF_ERSATZ;  // default: the current folder passed to SetupSettings::read
  std::string DF_VALUE;
  std::string DF_PATH;
  std::string ShortFolderName;  // default: last element of DefaultFolder
  bool CustomSupported = false;
  int32_t Components = 0;
};

// Initial state of an item of the component list: greyed means required (chosen, fixed).
enum class ComponentState { Unchecked, Checked, Required };

struct ComponentListItem {
  std::string name;    // Files/Cn: the section name, shown as the caption
  std::string groups;  // the Groups text ("111" when absent)
  ComponentState state = ComponentState::Unchecked;
};

struct ComponentList {
  std::vector<ComponentListItem> items;  // in component order, item n-1 is component n
  std::vector<std::string> CpsDescs;
  std::vector<std::string> CpsSizes;
  std::vector<std::string> CpsRequired;
};

// What the wizard collects, for the installation run and the path variables. The destination
// and the start-menu group start from Files/DefaultFolder and General/StartMenuDefName.
struct WizardValues {
  std::string DestinationFolder;
  std::string UserName;
  std::string Company;
  std::string StartMenuGroup;
  int32_t NeededSpace = 0;  // bytes, the sum of the chosen components' sizes
  // The folders the Destination page made for DestinationFolder, outermost first: a rolled-back
  // run takes them away again when they are empty.
  std::vector<std::string> DestinationFoldersMade;
};

struct SetupSettings {
  BackgroundSettings Background;
  DialogsSettings Dialogs;
  SetuptypesSettings Setuptypes;
  GeneralSettings General;
  FinishSettings Finish;
  UserdataSettings Userdata;
  FilesSettings Files;
  ComponentList components;
  WizardValues Wizard;

  // Reads every setting in the start-up order, so a default that names another setting sees
  // its final value. currentFolder is the program's current folder at this moment, the
  // default of DF_ERSATZ.
  static SetupSettings read(const SetupScript& script, const RegistryReader& registry,
                            const std::string& currentFolder);
};

// Builds the component list from Files/Components and Files/C1..Cn. A count of 0 or less gives
// none; a count beyond both the script's line count and kMaxUnbackedComponents is cut there,
// since components past it could have no lines of their own.
constexpr int32_t kMaxUnbackedComponents = 1024;
ComponentList readComponentList(const SetupScript& script);
// How many of `count` components a loop over Files/C1..Cn visits: count, cut as above.
int32_t listedComponentCount(const SetupScript& script, int32_t count);

// The ShortFolderName default: one trailing backslash dropped, then the part after the last
// backslash or colon.
std::string lastFolderElement(const std::string& folder);

}  // namespace tw
