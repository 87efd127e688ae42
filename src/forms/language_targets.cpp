/*
 * Turns the form, page and control names attached to language lines into live windows and writes
 * the translated texts into them. fillLanguage walks the list of used lines; formNamed finds the
 * form object, namedControl finds the control's id in kNamedControls, and languageTarget combines
 * the two into a window handle. A name that leads to no window is passed over silently, so forms
 * may be created late: Forms::make calls fillLanguage again for just the form it has made.
 */
#include "forms/language_targets.h"

#include <cstring>

#include "forms/control_ids.h"
#include "forms/forms.h"

namespace tw {

// Each row is keyed by form, page and control name together, because control names repeat:
// "Label1" occurs in TfAbout, TfClose, TfExists, TfSelectFolder and on the wizard's License page.
// Controls outside a wizard page, such as the wizard's own btnBack, carry an empty page string,
// not null, since namedControl passes the field to strcmp. A control without a row here cannot be
// reached by a language line. TfMain and TfTmp have no rows, so only their windows themselves can
// take a text.
const NamedControl kNamedControls[] = {
    {"TfAbout", "", "btnOk", IDC_ABOUT_BTNOK},
    {"TfAbout", "", "Label1", IDC_ABOUT_LABEL1},
    {"TfAbout", "", "Lver", IDC_ABOUT_LVER},
    {"TfClose", "", "Label1", IDC_CLOSE_LABEL1},
    {"TfClose", "", "Image1", IDC_CLOSE_IMAGE1},
    {"TfClose", "", "btnYes", IDC_CLOSE_BTNYES},
    {"TfClose", "", "btnNo", IDC_CLOSE_BTNNO},
    {"TfExists", "", "Label1", IDC_EXISTS_LABEL1},
    {"TfExists", "", "btnOverwrite", IDC_EXISTS_BTNOVERWRITE},
    {"TfExists", "", "btnSkip", IDC_EXISTS_BTNSKIP},
    {"TfExists", "", "btnOverwriteAll", IDC_EXISTS_BTNOVERWRITEALL},
    {"TfExists", "", "btnSkipAll", IDC_EXISTS_BTNSKIPALL},
    {"TfExists", "", "btnCancel", IDC_EXISTS_BTNCANCEL},
    {"TfProgress", "", "lblStat", IDC_PROGRESS_LBLSTAT},
    {"TfProgress", "", "lblDet", IDC_PROGRESS_LBLDET},
    {"TfProgress", "", "Prg", IDC_PROGRESS_PRG},
    {"TfProgress", "", "btnCnc", IDC_PROGRESS_BTNCNC},
    {"TfSelectFolder", "", "Label1", IDC_SELDIR_LABEL1},
    {"TfSelectFolder", "", "eDir", IDC_SELDIR_EDIR},
    {"TfSelectFolder", "", "Label2", IDC_SELDIR_LABEL2},
    {"TfSelectFolder", "", "lbDir", IDC_SELDIR_LBDIR},
    {"TfSelectFolder", "", "btnOk", IDC_SELDIR_BTNOK},
    {"TfSelectFolder", "", "btnCancel", IDC_SELDIR_BTNCANCEL},
    {"TfWizard", "", "btnBack", IDC_WIZARD_BTNBACK},
    {"TfWizard", "", "btnNext", IDC_WIZARD_BTNNEXT},
    {"TfWizard", "", "btnCancel", IDC_WIZARD_BTNCANCEL},
    {"TfWizard", "Welcome", "Label2", IDC_WELCOME_LABEL2},
    {"TfWizard", "Welcome", "Label3", IDC_WELCOME_LABEL3},
    {"TfWizard", "Welcome", "Label4", IDC_WELCOME_LABEL4},
    {"TfWizard", "Welcome", "Label5", IDC_WELCOME_LABEL5},
    {"TfWizard", "Welcome", "Label6", IDC_WELCOME_LABEL6},
    {"TfWizard", "License", "Label23", IDC_LICENSE_LABEL23},
    {"TfWizard", "License", "Label1", IDC_LICENSE_LABEL1},
    {"TfWizard", "License", "mLic", IDC_LICENSE_MLIC},
    {"TfWizard", "License", "Label7", IDC_LICENSE_LABEL7},
    {"TfWizard", "Readme", "Label22", IDC_README_LABEL22},
    {"TfWizard", "Readme", "Label8", IDC_README_LABEL8},
    {"TfWizard", "Readme", "mReadme", IDC_README_MREADME},
    {"TfWizard", "Readme", "Label9", IDC_README_LABEL9},
    {"TfWizard", "Userinfo", "Label20", IDC_USERINFO_LABEL20},
    {"TfWizard", "Userinfo", "Label14", IDC_USERINFO_LABEL14},
    {"TfWizard", "Userinfo", "lblN", IDC_USERINFO_LBLN},
    {"TfWizard", "Userinfo", "edtN", IDC_USERINFO_EDTN},
    {"TfWizard", "Userinfo", "lblC", IDC_USERINFO_LBLC},
    {"TfWizard", "Userinfo", "edtC", IDC_USERINFO_EDTC},
    {"TfWizard", "Userinfo", "Label18", IDC_USERINFO_LABEL18},
    {"TfWizard", "Destination", "Label19", IDC_DEST_LABEL19},
    {"TfWizard", "Destination", "Label24", IDC_DEST_LABEL24},
    {"TfWizard", "Destination", "Label25", IDC_DEST_LABEL25},
    {"TfWizard", "Destination", "Label26", IDC_DEST_LABEL26},
    {"TfWizard", "Destination", "Label27", IDC_DEST_LABEL27},
    {"TfWizard", "Destination", "grpFolder", IDC_DEST_GRPFOLDER},
    {"TfWizard", "Destination", "edtDest", IDC_DEST_EDTDEST},
    {"TfWizard", "Destination", "btnDestFolder", IDC_DEST_BTNDESTFOLDER},
    {"TfWizard", "Setuptype", "Label28", IDC_TYPE_LABEL28},
    {"TfWizard", "Setuptype", "Label29", IDC_TYPE_LABEL29},
    {"TfWizard", "Setuptype", "radTypical", IDC_TYPE_RADTYPICAL},
    {"TfWizard", "Setuptype", "Label30", IDC_TYPE_LABEL30},
    {"TfWizard", "Setuptype", "radMinimal", IDC_TYPE_RADMINIMAL},
    {"TfWizard", "Setuptype", "Label31", IDC_TYPE_LABEL31},
    {"TfWizard", "Setuptype", "radCustom", IDC_TYPE_RADCUSTOM},
    {"TfWizard", "Setuptype", "Label32", IDC_TYPE_LABEL32},
    {"TfWizard", "Customsetup", "Label34", IDC_CUSTOM_LABEL34},
    {"TfWizard", "Customsetup", "Label33", IDC_CUSTOM_LABEL33},
    {"TfWizard", "Customsetup", "Label35", IDC_CUSTOM_LABEL35},
    {"TfWizard", "Customsetup", "lbCps", IDC_CUSTOM_LBCPS},
    {"TfWizard", "Customsetup", "grpDesc", IDC_CUSTOM_GRPDESC},
    {"TfWizard", "Customsetup", "lblDesc", IDC_CUSTOM_LBLDESC},
    {"TfWizard", "Customsetup", "GroupBox1", IDC_CUSTOM_GROUPBOX1},
    {"TfWizard", "Customsetup", "Label36", IDC_CUSTOM_LABEL36},
    {"TfWizard", "Customsetup", "Label37", IDC_CUSTOM_LABEL37},
    {"TfWizard", "Customsetup", "lblSpNe", IDC_CUSTOM_LBLSPNE},
    {"TfWizard", "Customsetup", "lblSpAv", IDC_CUSTOM_LBLSPAV},
    {"TfWizard", "Startmenu", "Label39", IDC_SM_LABEL39},
    {"TfWizard", "Startmenu", "Label38", IDC_SM_LABEL38},
    {"TfWizard", "Startmenu", "lblSMG", IDC_SM_LBLSMG},
    {"TfWizard", "Startmenu", "cmbSMG", IDC_SM_CMBSMG},
    {"TfWizard", "Startmenu", "Label42", IDC_SM_LABEL42},
    {"TfWizard", "Startmenu", "chkNo", IDC_SM_CHKNO},
    {"TfWizard", "Startmenu", "Label40", IDC_SM_LABEL40},
    {"TfWizard", "Summary", "Label41", IDC_SUMMARY_LABEL41},
    {"TfWizard", "Summary", "Label43", IDC_SUMMARY_LABEL43},
    {"TfWizard", "Summary", "Label44", IDC_SUMMARY_LABEL44},
    {"TfWizard", "Summary", "Label45", IDC_SUMMARY_LABEL45},
    {"TfWizard", "Summary", "mSum", IDC_SUMMARY_MSUM},
    {"TfWizard", "Complete", "Label46", IDC_COMPLETE_LABEL46},
    {"TfWizard", "Complete", "Label47", IDC_COMPLETE_LABEL47},
    {"TfWizard", "Complete", "Label48", IDC_COMPLETE_LABEL48},
    {"TfWizard", "Complete", "panRestart", IDC_COMPLETE_PANRESTART},
    {"TfWizard", "Complete", "Label49", IDC_COMPLETE_LABEL49},
    {"TfWizard", "Complete", "rbRestart", IDC_COMPLETE_RBRESTART},
    {"TfWizard", "Complete", "rbNoRestart", IDC_COMPLETE_RBNORESTART},
    {"TfWizard", "Complete", "Label50", IDC_COMPLETE_LABEL50},
    {"TfWizard", "Complete", "panProgram", IDC_COMPLETE_PANPROGRAM},
    {"TfWizard", "Complete", "chProgram", IDC_COMPLETE_CHPROGRAM},
    {"TfWizard", "Complete", "panReadme", IDC_COMPLETE_PANREADME},
    {"TfWizard", "Complete", "chReadme", IDC_COMPLETE_CHREADME},
};
// Computed from the array, so an added row is searched without further changes.
const size_t kNamedControlCount = sizeof kNamedControls / sizeof kNamedControls[0];

namespace {

// Matches the exact, case-sensitive name and gives null for an unknown one. The form comes back
// whether or not its window has been made, so callers check handle() before using it.
Form* formNamed(Forms& forms, const char* name) {
  struct Entry {
    const char* name;
    Form* form;
  };
  // Built on every call because the addresses belong to the Forms object passed in.
  const Entry entries[] = {{"TfMain", &forms.main},         {"TfTmp", &forms.tmp},
                           {"TfAbout", &forms.about},       {"TfClose", &forms.close},
                           {"TfExists", &forms.exists},     {"TfProgress", &forms.progress},
                           {"TfSelectFolder", &forms.selectFolder}, {"TfWizard", &forms.wizard}};
  for (const Entry& e : entries) {
    if (std::strcmp(e.name, name) == 0) return e.form;
  }
  return nullptr;
}

// A linear search in which all three names must match. For form "TfClose", no page and control
// "Label1", the TfAbout row with the same control name fails on the form, and the TfClose row
// yields IDC_CLOSE_LABEL1. Null means that the table has no such row.
const NamedControl* namedControl(const LanguageLineUse& use) {
  for (size_t i = 0; i < kNamedControlCount; ++i) {
    const NamedControl& c = kNamedControls[i];
    if (std::strcmp(c.form, use.form) != 0 || std::strcmp(c.control, use.control) != 0) continue;
    // A null page and an empty one mean the same here: the control is not on a wizard page.
    if (std::strcmp(c.page, use.page ? use.page : "") != 0) continue;
    return &c;
  }
  return nullptr;
}

}  // namespace

// Gives null when the form name is unknown, the form's window is not made yet or the control has
// no row in kNamedControls. Callers must expect null as an ordinary result.
HWND languageTarget(Forms& forms, const LanguageLineUse& use) {
  Form* form = formNamed(forms, use.form);
  if (!form || !form->handle()) return nullptr;
  // A line without a control name belongs to the form's own window, so its text becomes the
  // caption. This test also has to come before namedControl, whose strcmp cannot take a null
  // control name.
  if (!use.control || !*use.control) return form->handle();
  const NamedControl* c = namedControl(use);
  if (!c) return nullptr;
  // Wizard pages are made separately from the wizard, so its controls are looked up through the
  // wizard and not with the plain item() that serves the other forms.
  return form == &forms.wizard ? forms.wizard.control(c->id) : form->item(c->id);
}

// With `only` null, the lines of all forms are considered; otherwise just those of that form.
// Running it again is harmless to the table and simply writes the same texts once more, replacing
// whatever the targets show by then.
void fillLanguage(Forms& forms, const LanguageTable& table, const Form* only) {
  for (size_t i = 0; i < kLanguageLinesUsedCount; ++i) {
    const LanguageLineUse& use = kLanguageLinesUsed[i];
    // Lines without this mark are not written here, even when their target exists.
    if (!use.filledAtStart) continue;
    Form* form = formNamed(forms, use.form);
    // Compares addresses, so `only` must point to a member of the same Forms object. An unknown
    // form name gives null and is skipped here too when `only` is set.
    if (only && form != only) continue;
    // A wizard page not made yet takes its lines when it is made.
    const NamedControl* c = use.page && *use.page ? namedControl(use) : nullptr;
    // Page controls are addressed by id through the wizard, so no window handle is needed at this
    // point. Lines for the wizard's own buttons have no page, which leaves c null and sends them
    // down the ordinary path below.
    if (form == &forms.wizard && form->handle() && c) {
      forms.wizard.setControlText(c->id, table.text(use.line));
      continue;
    }
    // Covers form captions, controls of the other forms and the wizard's own buttons. A form whose
    // window is not made yet gives null and is left for the call that follows its creation.
    if (HWND target = languageTarget(forms, use)) SetWindowTextA(target, table.text(use.line).c_str());
  }
}

}  // namespace tw
