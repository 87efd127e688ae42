// TfWizard: the wizard window, one outer dialog with the ten named pages of its notebook
// nWiz and the buttons Back, Next and Cancel.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "controls/form.h"
#include "controls/win_reboot.h"
#include "forms/wizard_page.h"
#include "script/script_value.h"
#include "script/setup_settings.h"

namespace tw {

struct Forms;

class TfWizard : public Form {
 public:
  explicit TfWizard(Forms& forms) : forms_(forms) {}
  ~TfWizard() override;
  void create(HWND owner);

  // Only the Welcome page is made with the wizard; any other is made when it is first asked
  // for (a page, one of its controls) or while the setup waits on its first page.
  WizardPage* page(const std::string& name);
  WizardPage* activePage() { return active_; }
  void showPage(const std::string& name);
  // A control on any page, by id; its page is made first.
  HWND control(int id);
  // A text for a page not made yet waits for it, and is written when the page is made.
  void setControlText(int id, const std::string& text);
  std::string controlText(int id);
  // Makes one page not made yet; false when every page is.
  bool makeNextPage();

  // The text panes' fonts from the script's Dialogs settings.
  void setMemoFont(int id, const std::string& face, int points, const FontStyle& style);
  // The component list and its description, size and required lists, from the script.
  void fillComponents(const ComponentList& components);

  void FormShow();
  void btnNextClick();
  void btnBackClick();
  void btnCancelClick();
  void edtDestChange();
  void edtNChange();
  void edtCChange();
  void chkNoClick();
  void btnDestFolderClick();
  void VerifyUserInfo();
  // The Custom setup type is chosen on the Setuptype page.
  bool customChosen();
  // Next on the Complete page: the finish actions, then the setup ends (wizard_finish.cpp).
  void Finish();

  // Setup types, components and disk space (wizard_components.cpp).
  void lbCpsClick();
  void CalculateNeededSpace();
  // Arrival at Customsetup: the free-space figure, then lbCpsClick.
  void arriveAtCustomsetup();
  // Leaving Customsetup with Next: false (after the message) when nothing is chosen.
  bool leaveCustomsetup();
  // Arrival at Summary: SelComponents and SelSizes from a fresh read of the script, then the
  // free-space question; false when the user declined and the setup was closed down.
  bool chooseComponents();

  TWinReboot WinReboot1;
  bool FirstShow = true;
  bool LicenseEnabled = false;
  bool ReadmeEnabled = false;
  std::vector<std::string> SelComponents, SelSizes, RegisterFiles, CpsSizes, CpsDescs, CpsRequired;

 protected:
  void formCreate() override;
  void command(int id, int notification, HWND control) override;
  bool formCloseQuery() override;
  bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
  void dpiChanged() override;

 private:
  struct MemoFont {
    std::string face;
    int points = 0;
    FontStyle style;
    HFONT font = nullptr;
  };
  void makeFonts();
  RECT notebookPlace() const;
  // The page whose template holds the control, or -1.
  int pageHolding(int id);
  bool madeFor(int id);
  WizardPage& madePage(int index);
  // What the start-up gave a page before it was made: its fixed texts and states, the
  // language's and the script's texts, fonts, the component list.
  void prepare(WizardPage& page);
  void applyMemoFont(int id);
  int activeIndex() const;
  void moveToPage(int index);
  void setCaptions(int nextLine, int cancelLine);
  // The work of Next on the page being left; false keeps the page.
  bool leavePage();
  bool leaveDestination();
  // Moves forward until a page that stays is reached, skipping the pages switched off.
  void advance();
  void arriveAtUserinfo();
  void arriveAtDestination();
  // Arrival at Complete: the offered and the pre-chosen finish actions (wizard_finish.cpp).
  void arriveAtComplete();
  void showPanel(int panel, bool visible);
  void fillStartMenuGroups();
  // False when the setup ended on the way (the space question answered No).
  bool arriveAtSummary();
  // Runs the installation; false when it was aborted and the setup has ended.
  bool startInstallation();
  // The keyboard goes to control, or to the default button when control is nullptr.
  void focusControl(HWND control);
  // The progress window's path values follow what the wizard collects.
  void keepPathValues();
  std::string expandPathVariables(std::string text);
  int ask(int textLine, int titleLine, UINT flags);
  void replaceAppName(int id);
  // Loads a text file into a memo; false when the file cannot be read.
  bool loadMemo(int id, const std::string& path);

  Forms& forms_;
  std::array<WizardPage, kWizardPageCount> pages_;
  std::array<std::vector<int>, kWizardPageCount> pageIds_;  // read from the templates once
  std::map<int, std::string> pendingTexts_;
  std::vector<ComponentListItem> components_;
  WizardPage* active_ = nullptr;
  HFONT headingFont_ = nullptr;
  HFONT choiceFont_ = nullptr;
  MemoFont memoFonts_[2];  // the readme's, the licence's
};

}  // namespace tw
