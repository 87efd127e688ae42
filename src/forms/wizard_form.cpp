/*
 * Runs the setup wizard: a frame with Back, Next and Cancel, and pages that are made from their
 * dialog templates when first needed. Next goes through btnNextClick to leavePage, which stores or
 * checks what the page holds, and then to advance, which walks on to the next page that applies;
 * btnBackClick walks the other way. Typed values go into the main form's settings, and
 * keepPathValues passes them on for expanding path variables. Texts, fonts and components set
 * before their page exists are kept and put in by prepare. The installation itself runs inside
 * leavePage, on leaving Summary.
 */
#include "forms/wizard_form.h"

#include <algorithm>
#include <optional>

#include "controls/application.h"
#include "controls/check_list.h"
#include "controls/dialog_template.h"
#include "controls/display_scale.h"
#include "controls/high_contrast.h"
#include "forms/control_ids.h"
#include "forms/forms.h"
#include "install/undo_journal.h"
#include "util/file_io.h"
#include "util/text.h"

namespace tw {

namespace {

// The caller owns the font that comes back; makeFonts gives it to replaceFont for keeping.
HFONT makeFont(UINT dpi, int points, int weight, const char* face) {
  return CreateFontA(fontHeightForDpi(points, dpi), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

// The slot owns its font and the old one is deleted here, so a control that used it needs the new
// handle: applyMemoFont sends it just before the swap, dpiChanged hands it out just after.
void replaceFont(HFONT& slot, HFONT font) {
  if (slot) DeleteObject(slot);
  slot = font;
}

// Memos show CR LF line ends only; a lone LF or CR becomes one.
std::string memoText(const std::string& text) {
  std::string out;
  // Room for one added character in 16; a text with more bare line ends just makes the string
  // grow.
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      // The LF of a CR LF pair is skipped, so the pair counts as one line end: "a\r\nb" stays as
      // it is, while "\r\r\n" gives two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Names the window property that holds a memo's former window procedure; setting, reading and
// removing must use the same name.
constexpr char kMemoProcProperty[] = "TwMemoProc";

// The read-only text panes leave Enter, Escape and Tab to the dialog, as a user expects of text
// that cannot be edited: Enter presses the default button, Escape cancels, Tab moves on. A
// multi-line edit would keep them for itself.
LRESULT CALLBACK memoProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kMemoProcProperty));
  // On the window's last message the former procedure goes back and the property is removed. The
  // local copy read above still carries this message on.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropA(hwnd, kMemoProcProperty);
  }
  LRESULT r = CallWindowProcA(previous, hwnd, msg, wParam, lParam);
  // With a message in lParam the dialog manager asks about that one key. Giving up "all keys" for
  // Enter, Escape and Tab lets the dialog have them; arrows and other keys keep the edit's own
  // answer.
  if (msg == WM_GETDLGCODE && lParam) {
    const MSG* m = reinterpret_cast<const MSG*>(lParam);
    if (m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE || m->wParam == VK_TAB))
      r &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB);
  } else if (msg == WM_GETDLGCODE) {
    // Asked in general, with no key at hand, the memo gives up just Tab.
    r &= ~DLGC_WANTTAB;
  }
  return r;
}

// Call this once per window. A second call would store memoProc as its own predecessor, and it
// would then call itself without end. prepare, which runs once after a page is created, keeps to
// that.
void leaveKeysToDialog(HWND memo) {
  LONG_PTR previous = GetWindowLongPtrA(memo, GWLP_WNDPROC);
  // The property is set before the procedure is swapped, because memoProc reads it on its first
  // message.
  SetPropA(memo, kMemoProcProperty, reinterpret_cast<HANDLE>(previous));
  SetWindowLongPtrA(memo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(memoProc));
}

void fillComponentList(HWND list, const std::vector<ComponentListItem>& items) {
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const ComponentListItem& c : items) {
    // A required component shows as a grayed check, apart from the two states of an optional one.
    CheckState state = c.state == ComponentState::Required  ? CheckState::Grayed
                       : c.state == ComponentState::Checked ? CheckState::Checked
                                                            : CheckState::Unchecked;
    checkListAdd(list, c.name, state);
  }
}

// The labels that name the product; the name is put in once the wizard first shows.
constexpr int kAppNameLabels[] = {IDC_WELCOME_LABEL2, IDC_LICENSE_LABEL7, IDC_README_LABEL8,
                                  IDC_DEST_LABEL24,   IDC_DEST_LABEL27,   IDC_COMPLETE_LABEL47};

// Draws one line of pixels at a time, from dark blue at the top to light blue at the bottom.
void paintPicture(const DRAWITEMSTRUCT& di) {
  // The picture on the wizard's left: a calm blue blend, or the theme's window colour.
  RECT r = di.rcItem;
  if (highContrast()) {
    FillRect(di.hDC, &r, GetSysColorBrush(COLOR_WINDOW));
    return;
  }
  int h = r.bottom - r.top;
  for (int y = 0; y < h; ++y) {
    // t runs from 0 on the first line to 255 on the last; a height of 1 would divide by zero, so
    // it takes 0. At t = 0 the colour is (0, 32, 128), at t = 255 it is (0, 95, 255), so no part
    // passes 255.
    int t = h > 1 ? y * 255 / (h - 1) : 0;
    HBRUSH b = CreateSolidBrush(RGB(0, 32 + t / 4, 128 + t / 2));
    RECT band = {r.left, r.top + y, r.right, r.top + y + 1};
    FillRect(di.hDC, &band, b);
    DeleteObject(b);
  }
}

}  // namespace

TfWizard::~TfWizard() {
  if (headingFont_) DeleteObject(headingFont_);
  if (choiceFont_) DeleteObject(choiceFont_);
  for (MemoFont& m : memoFonts_) {
    if (m.font) DeleteObject(m.font);
  }
}

// The choice is stored even when the memo's page does not exist yet; applyMemoFont then does
// nothing, and prepare calls it again once the page is made. Slot 1 belongs to the licence, slot 0
// to the readme.
void TfWizard::setMemoFont(int id, const std::string& face, int points, const FontStyle& style) {
  MemoFont& m = memoFonts_[id == IDC_LICENSE_MLIC ? 1 : 0];
  m.face = face;
  m.points = points;
  m.style = style;
  applyMemoFont(id);
}

void TfWizard::applyMemoFont(int id) {
  MemoFont& m = memoFonts_[id == IDC_LICENSE_MLIC ? 1 : 0];
  // With neither a size nor a face set, the memo keeps the font it has.
  if ((m.points == 0 && m.face.empty()) || !madeFor(id)) return;
  HFONT f = CreateFontA(fontHeightForDpi(m.points, dpi()), 0, 0, 0, m.style.bold ? FW_BOLD : FW_NORMAL, m.style.italic,
                        FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH, m.face.c_str());
  // The memo gets the new font before replaceFont deletes the old one, so it does not hold a
  // deleted handle.
  SendMessageA(control(id), WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
  replaceFont(m.font, f);
}

void TfWizard::makeFonts() {
  replaceFont(headingFont_, makeFont(dpi(), 12, FW_BOLD, "Arial"));
  replaceFont(choiceFont_, makeFont(dpi(), 8, FW_BOLD, "Arial"));
}

// The notebook control marks where pages go. Its screen rectangle is turned into the wizard's
// client coordinates, with the two corners mapped as two points.
RECT TfWizard::notebookPlace() const {
  RECT place;
  GetWindowRect(item(IDC_WIZARD_NWIZ), &place);
  MapWindowPoints(nullptr, handle(), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

void TfWizard::dpiChanged() {
  // Fonts come first, since the pages below are placed with the new heading font. Pages not made
  // yet are passed over; madePage will use the fonts and the place of that time.
  makeFonts();
  for (WizardPage& p : pages_) {
    if (!p.handle()) continue;
    p.applyDpi(dpi());
    p.place(notebookPlace(), headingFont_);
  }
  // Asking madeFor first keeps control() from making the page just to set a font.
  if (madeFor(IDC_TYPE_RADTYPICAL)) {
    for (int id : {IDC_TYPE_RADTYPICAL, IDC_TYPE_RADMINIMAL, IDC_TYPE_RADCUSTOM})
      SendMessageA(control(id), WM_SETFONT, reinterpret_cast<WPARAM>(choiceFont_), TRUE);
  }
  applyMemoFont(IDC_README_MREADME);
  applyMemoFont(IDC_LICENSE_MLIC);
}

void TfWizard::fillComponents(const ComponentList& components) {
  // Kept so that prepare can fill the list if the Customsetup page is made later.
  components_ = components.items;
  if (madeFor(IDC_CUSTOM_LBCPS)) fillComponentList(control(IDC_CUSTOM_LBCPS), components_);
  CpsDescs = components.CpsDescs;
  CpsSizes = components.CpsSizes;
  CpsRequired = components.CpsRequired;
}


void TfWizard::create(HWND owner) { Form::create(IDD_WIZARD, owner); }

void TfWizard::formCreate() {
  // The fonts must exist before showPage, which makes the Welcome page with the heading font.
  makeFonts();
  EnableWindow(item(IDC_WIZARD_BTNBACK), FALSE);
  showPage("Welcome");
}

// Gives the index of the page whose template holds the control, or -1 for one of the frame or an
// unknown id. It reads the templates, so asking does not make a page.
int TfWizard::pageHolding(int id) {
  // The id lists are read on the first call; an empty list for page 0 means that has not happened.
  if (pageIds_[0].empty()) {
    HINSTANCE inst = Application::instance().moduleInstance();
    for (int i = 0; i < kWizardPageCount; ++i) {
      if (std::optional<DialogLayout> layout = readDialogLayout(inst, kWizardPages[i].templateId)) {
        for (const DialogItemLayout& it : layout->items) pageIds_[i].push_back(it.id);
      }
    }
  }
  for (int i = 0; i < kWizardPageCount; ++i) {
    if (std::find(pageIds_[i].begin(), pageIds_[i].end(), id) != pageIds_[i].end()) return i;
  }
  return -1;
}

// True when the control can be used now: its page is made or, for a control in no page template,
// the frame has it. Unlike control(), it creates nothing.
bool TfWizard::madeFor(int id) {
  int i = pageHolding(id);
  return i < 0 ? item(id) != nullptr : pages_[i].handle() != nullptr;
}

WizardPage& TfWizard::madePage(int index) {
  WizardPage& p = pages_[index];
  if (!p.handle()) {
    p.create(kWizardPages[index], handle(), item(IDC_WIZARD_NWIZ), notebookPlace(), headingFont_);
    // prepare runs after create, when the page has its handle; its calls to control() and
    // madeFor() then find this page made instead of starting to make it again.
    prepare(p);
  }
  return p;
}

void TfWizard::prepare(WizardPage& p) {
  const std::string& name = p.name();
  for (int id : {IDC_LICENSE_MLIC, IDC_README_MREADME, IDC_SUMMARY_MSUM}) {
    // item() gives null for the memos that other pages hold, so one loop serves all pages.
    if (HWND memo = p.item(id)) leaveKeysToDialog(memo);
  }
  if (name == "Setuptype") {
    for (int id : {IDC_TYPE_RADTYPICAL, IDC_TYPE_RADMINIMAL, IDC_TYPE_RADCUSTOM})
      SendMessageA(p.item(id), WM_SETFONT, reinterpret_cast<WPARAM>(choiceFont_), FALSE);
    const LPCSTR icons[] = {reinterpret_cast<LPCSTR>(IDI_APPLICATION), reinterpret_cast<LPCSTR>(IDI_INFORMATION),
                            reinterpret_cast<LPCSTR>(IDI_WINLOGO)};
    const int iconIds[] = {IDC_TYPE_IMGTYPICAL, IDC_TYPE_IMGMINIMAL, IDC_TYPE_IMGCUSTOM};
    for (int i = 0; i < 3; ++i)
      SendMessageA(p.item(iconIds[i]), STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, icons[i])), 0);
    CheckDlgButton(p.handle(), IDC_TYPE_RADTYPICAL, BST_CHECKED);
  } else if (name == "Complete") {
    // The restart panel's texts are fixed; they are not in the language table.
    p.setItemText(IDC_COMPLETE_LABEL49, "Before you can use the new application you must restart your computer.");
    p.setItemText(IDC_COMPLETE_RBRESTART, "Yes, please restart my computer now.");
    p.setItemText(IDC_COMPLETE_RBNORESTART, "No, I will restart my computer later.");
    p.setItemText(IDC_COMPLETE_LABEL50, "Please remove any disks from their drives and click Finish to complete Setup.");
    // Restarting must be chosen by the user; the preset answer is no.
    CheckDlgButton(p.handle(), IDC_COMPLETE_RBNORESTART, BST_CHECKED);
  } else if (name == "Customsetup") {
    fillComponentList(p.item(IDC_CUSTOM_LBCPS), components_);
  }
  // Puts in the texts that setControlText kept for this page. This comes before the product name
  // is replaced below, because a kept text may contain %APPNAME%. erase returns the next entry, so
  // the loop steps on by itself only when nothing was removed.
  for (auto it = pendingTexts_.begin(); it != pendingTexts_.end();) {
    if (HWND c = p.item(it->first)) {
      SetWindowTextA(c, it->second.c_str());
      it = pendingTexts_.erase(it);
    } else {
      ++it;
    }
  }
  if (name == "License") applyMemoFont(IDC_LICENSE_MLIC);
  if (name == "Readme") applyMemoFont(IDC_README_MREADME);
  // Before the first show FormShow puts the name in; a page made after that has to do it here.
  if (!FirstShow) {
    for (int id : kAppNameLabels) {
      if (p.item(id)) replaceAppName(id);
    }
  }
}

// Makes at most one missing page per call and returns false once all exist, so a caller can spread
// the work over several calls.
bool TfWizard::makeNextPage() {
  for (int i = 0; i < kWizardPageCount; ++i) {
    if (!pages_[i].handle()) {
      madePage(i);
      return true;
    }
  }
  return false;
}

// Makes the page if needed; null means an unknown name. Callers here that use the result unchecked
// pass fixed names, which must stay equal to those in kWizardPages.
WizardPage* TfWizard::page(const std::string& name) {
  for (int i = 0; i < kWizardPageCount; ++i) {
    if (name == kWizardPages[i].name) return &madePage(i);
  }
  return nullptr;
}

void TfWizard::showPage(const std::string& name) {
  WizardPage* next = page(name);
  // Showing the active page again does nothing, so it does not flicker through hide and show.
  if (!next || next == active_) return;
  if (active_) active_->hide();
  active_ = next;
  active_->show();
}

// Looks in the frame first, then in the pages. It makes the page that holds the control, so code
// that must not cause that asks madeFor first.
HWND TfWizard::control(int id) {
  if (HWND h = item(id)) return h;
  int i = pageHolding(id);
  return i < 0 ? nullptr : madePage(i).item(id);
}

void TfWizard::setControlText(int id, const std::string& text) {
  if (!madeFor(id)) {
    // A later text for the same control replaces the one waiting.
    pendingTexts_[id] = text;
    return;
  }
  SetWindowTextA(control(id), text.c_str());
}

// A page not made yet is made first and gets its waiting text on the way, so the result includes
// what setControlText stored earlier.
std::string TfWizard::controlText(int id) { return readWindowText(control(id)); }

void TfWizard::replaceAppName(int id) {
  // A page not made yet has it put in when it is made.
  if (!madeFor(id)) return;
  setControlText(id, replaceAll(controlText(id), "%APPNAME%", forms_.main.Appname)); }

// A failed read gives false and leaves the memo's text alone; other exceptions pass through to the
// caller.
bool TfWizard::loadMemo(int id, const std::string& path) {
  try {
    setControlText(id, memoText(readWholeFile(path)));
    return true;
  } catch (const IoError&) {
    return false;
  }
}

int TfWizard::ask(int textLine, int titleLine, UINT flags) {
  const LanguageTable& lang = forms_.main.language();
  return Application::instance().messageBox(lang.text(textLine), lang.text(titleLine), flags);
}

void TfWizard::FormShow() {
  // The wizard is hidden during the installation and shown again after it, so this runs more than
  // once; the work below belongs to the first time.
  if (!FirstShow) return;
  // Cleared before the work, because a page made from here on relies on it in prepare to get the
  // product name.
  FirstShow = false;
  keepPathValues();
  replaceAppName(IDC_WELCOME_LABEL2);
  replaceAppName(IDC_LICENSE_LABEL7);
  if (LicenseEnabled && !loadMemo(IDC_LICENSE_MLIC, forms_.main.TempFolder + "License.txt")) {
    ask(135, 136, MB_OK | MB_ICONERROR);
    // A licence that is enabled but cannot be read ends the setup with an error instead of showing
    // an empty page. The readme below is treated the same way.
    forms_.main.Exit = ExitCode::FatalError;
    forms_.main.CloseDown();
    return;
  }
  replaceAppName(IDC_README_LABEL8);
  if (ReadmeEnabled && !loadMemo(IDC_README_MREADME, forms_.main.TempFolder + "Readme.txt")) {
    ask(137, 138, MB_OK | MB_ICONERROR);
    forms_.main.Exit = ExitCode::FatalError;
    forms_.main.CloseDown();
    return;
  }
  replaceAppName(IDC_DEST_LABEL24);
  replaceAppName(IDC_DEST_LABEL27);
  replaceAppName(IDC_COMPLETE_LABEL47);
}

// The position in pages_, which is also the index into kWizardPages, so both must keep the same
// order. Without an active page it is 0.
int TfWizard::activeIndex() const { return active_ ? static_cast<int>(active_ - pages_.data()) : 0; }

void TfWizard::moveToPage(int index) {
  // The focus is read before showPage hides the old page, as hiding may move it.
  HWND focused = GetFocus();
  bool focusOnPage = active_ && focused && IsChild(active_->handle(), focused);
  showPage(kWizardPages[index].name);
  // A hidden page keeps no keyboard focus; it goes to the buttons until the new page takes it.
  if (focusOnPage) focusControl(nullptr);
}

void TfWizard::setCaptions(int nextLine, int cancelLine) {
  const LanguageTable& lang = forms_.main.language();
  setControlText(IDC_WIZARD_BTNNEXT, lang.text(nextLine));
  setControlText(IDC_WIZARD_BTNCANCEL, lang.text(cancelLine));
}

// Null stands for the first enabled button in the order Next, Back, Cancel. WM_NEXTDLGCTL is used
// instead of SetFocus so that the dialog also updates its default button.
void TfWizard::focusControl(HWND control) {
  if (!control) {
    for (int id : {IDC_WIZARD_BTNNEXT, IDC_WIZARD_BTNBACK, IDC_WIZARD_BTNCANCEL}) {
      if (IsWindowEnabled(item(id))) {
        control = item(id);
        break;
      }
    }
  }
  if (control) SendMessageA(handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

// Call this after changing the destination, user name, company or start menu group; until then
// expandPathVariables works with the earlier values.
void TfWizard::keepPathValues() {
  const WizardValues& w = forms_.main.settings().Wizard;
  forms_.progress.Paths = PathVariableContext{w.DestinationFolder, w.UserName, w.Company, w.StartMenuGroup};
}

// VarChange edits its argument in place, so text is taken by value and the caller's string stays
// as it was.
std::string TfWizard::expandPathVariables(std::string text) {
  forms_.progress.VarChange(text);
  return text;
}

bool TfWizard::customChosen() { return IsDlgButtonChecked(page("Setuptype")->handle(), IDC_TYPE_RADCUSTOM) == BST_CHECKED; }

void TfWizard::btnNextClick() {
  // Keeps a disabled Next without effect also when the call does not come from a mouse click.
  if (!IsWindowEnabled(item(IDC_WIZARD_BTNNEXT))) return;
  if (!leavePage()) return;
  advance();
}

// True lets advance move on; false keeps the wizard where it is, after a refused check, a
// cancelled installation or Finish.
bool TfWizard::leavePage() {
  const std::string& name = active_->name();
  SetupSettings& settings = forms_.main.settings();
  // The component choice is checked only when the custom type is selected.
  if (name == "Customsetup") return !customChosen() || leaveCustomsetup();
  if (name == "Destination") return leaveDestination();
  if (name == "Startmenu") {
    if (settings.General.AskForStartmenu) settings.Wizard.StartMenuGroup = controlText(IDC_SM_CMBSMG);
    keepPathValues();
    return true;
  }
  if (name == "Summary") return startInstallation();
  if (name == "Complete") {
    Finish();
    return false;
  }
  return true;
}

bool TfWizard::leaveDestination() {
  std::string text = controlText(IDC_DEST_EDTDEST);
  std::string folder = text;
  // The settings get the folder without its closing backslash: "C:\App\" is stored as "C:\App".
  // The calls that list and make folders get the text as typed.
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  // The question about an existing folder is left out when Dw01 is set; any answer but Yes stays
  // on the page.
  if (destinationFolderExists(folder) && !forms_.main.settings().General.Dw01 &&
      ask(117, 118, MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  // Parent folders made here stay when the setup is cancelled later, unless its run is rolled back.
  std::vector<std::string> missing = UndoJournal::missingFolders(text);
  // The missing folders are listed before this call, because once made they would no longer count
  // as missing.
  if (!createDestinationFolder(text)) {
    ask(119, 120, MB_OK | MB_ICONERROR);
    return false;
  }
  forms_.main.settings().Wizard.DestinationFolder = folder;
  forms_.main.settings().Wizard.DestinationFoldersMade = std::move(missing);
  keepPathValues();
  return true;
}

// Each page is made active first and then tested; "continue" goes on to the next one. With
// Userdata.Show off, for example, Userinfo is entered and left within the same call. Branches that
// return keep the captions set so far.
void TfWizard::advance() {
  const SetupSettings& settings = forms_.main.settings();
  for (int i = activeIndex() + 1; i < kWizardPageCount; ++i) {
    moveToPage(i);
    setCaptions(54, 55);
    EnableWindow(item(IDC_WIZARD_BTNBACK), TRUE);
    const std::string& name = active_->name();
    if (name == "Readme") {
      if (!ReadmeEnabled) continue;
    } else if (name == "License") {
      if (!LicenseEnabled) continue;
      setCaptions(5, 6);
      focusControl(control(IDC_LICENSE_MLIC));
      // The licence is read from its start, nothing selected.
      SendMessageA(control(IDC_LICENSE_MLIC), EM_SETSEL, 0, 0);
      SendMessageA(control(IDC_LICENSE_MLIC), EM_SCROLLCARET, 0, 0);
      return;
    } else if (name == "Complete") {
      arriveAtComplete();
      return;
    } else if (name == "Userinfo") {
      if (!settings.Userdata.Show) continue;
      arriveAtUserinfo();
      return;
    } else if (name == "Destination") {
      arriveAtDestination();
      // Passed over without its checks: the folder is neither tested nor made here.
      if (!settings.General.ShowDestination) continue;
      return;
    } else if (name == "Setuptype") {
      if (!settings.Files.CustomSupported) continue;
      return;
    } else if (name == "Customsetup") {
      if (!customChosen()) continue;
      arriveAtCustomsetup();
      return;
    } else if (name == "Startmenu") {
      if (!settings.General.AskForStartmenu) continue;
      fillStartMenuGroups();
      return;
    } else if (name == "Summary") {
      if (!arriveAtSummary()) return;
    }
    // Reached by branches that neither continue nor return, such as a Summary that is ready; these
    // captions replace the general ones set above.
    setCaptions(133, 134);
    return;
  }
}

void TfWizard::arriveAtUserinfo() {
  const UserdataSettings& u = forms_.main.settings().Userdata;
  const LanguageTable& lang = forms_.main.language();
  HWND userPage = page("Userinfo")->handle();
  for (int id : {IDC_USERINFO_LBLN, IDC_USERINFO_EDTN}) ShowWindow(GetDlgItem(userPage, id), u.Name ? SW_SHOW : SW_HIDE);
  for (int id : {IDC_USERINFO_LBLC, IDC_USERINFO_EDTC}) ShowWindow(GetDlgItem(userPage, id), u.Company ? SW_SHOW : SW_HIDE);
  if (u.NameOpt) setControlText(IDC_USERINFO_LBLN, lang.text(121));
  if (u.CompanyOpt) setControlText(IDC_USERINFO_LBLC, lang.text(122));
  // Comes before the focus is set: with neither field shown the focus goes to an enabled button,
  // and this call decides whether Next is one.
  VerifyUserInfo();
  focusControl(u.Name ? control(IDC_USERINFO_EDTN) : u.Company ? control(IDC_USERINFO_EDTC) : nullptr);
}

void TfWizard::arriveAtDestination() {
  // Through edtDestChange the expanded text becomes the destination.
  setControlText(IDC_DEST_EDTDEST, expandPathVariables(forms_.main.settings().Wizard.DestinationFolder));
}

void TfWizard::fillStartMenuGroups() {
  HWND combo = control(IDC_SM_CMBSMG);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  std::string folder = expandPathVariables("%user_startmenu%");
  // Without the user's program folder there is nothing to list (a bare "\" would list a root).
  if (!folder.empty()) {
    folder += '\\';
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::string name = found.cFileName;
        DWORD a = found.dwFileAttributes;
        // Lists visible folders only: files are passed over, and so are folders marked hidden or
        // system.
        if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) continue;
        if (name == "." || name == "..") continue;
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
      } while (FindNextFileA(find, &found));
      FindClose(find);
    }
  }
  // Emptying the combo also clears its edit field, so the stored group is written back last,
  // whether or not a folder of that name was listed.
  SetWindowTextA(combo, forms_.main.settings().Wizard.StartMenuGroup.c_str());
}

bool TfWizard::arriveAtSummary() {
  SetupSettings& settings = forms_.main.settings();
  const LanguageTable& lang = forms_.main.language();
  if (settings.General.AskForStartmenu) settings.Wizard.StartMenuGroup = controlText(IDC_SM_CMBSMG);
  keepPathValues();
  // On false the summary keeps its earlier text and advance stops here.
  if (!chooseComponents()) return false;
  const WizardValues& w = settings.Wizard;
  std::vector<std::string> lines;
  // The entry ends with a line end and the join below adds another, so an empty line follows it.
  lines.push_back(lang.text(126) + "\r\n " + w.DestinationFolder + "\r\n");
  bool noIcons = IsDlgButtonChecked(page("Startmenu")->handle(), IDC_SM_CHKNO) == BST_CHECKED;
  if (!noIcons && settings.General.AskForStartmenu) lines.push_back(lang.text(127) + "\r\n " + w.StartMenuGroup + "\r\n");
  bool user = !w.UserName.empty() || !w.Company.empty();
  if (user) lines.push_back(lang.text(128));
  if (!w.UserName.empty()) lines.push_back(" " + lang.text(129) + " " + w.UserName);
  if (!w.Company.empty()) lines.push_back(" " + lang.text(130) + " " + w.Company);
  // The single carriage return of this entry shows as one empty line.
  if (user) lines.push_back("");
  lines.push_back(lang.text(132));
  const SetupScript& script = forms_.main.script();
  // The name comes from the script's "Files" section under "C" and the component's own text: "2"
  // reads key "C2".
  for (const std::string& n : SelComponents) lines.push_back(" " + script.readString("Files", "C" + n, ""));
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
  setControlText(IDC_SUMMARY_MSUM, memoText(text));
  return true;
}

bool TfWizard::startInstallation() {
  TfMain& main = forms_.main;
  TfProgress& progress = forms_.made(forms_.progress);
  const BackgroundSettings& b = main.settings().Background;
  hide();
  RECT p = {}, m = {};
  GetWindowRect(progress.handle(), &p);
  GetWindowRect(main.handle(), &m);
  int pw = p.right - p.left, ph = p.bottom - p.top;
  int x, y;
  // With a background whose right edge is at 1920 and a window 400 wide, x at 96 DPI is 1920 - 400
  // - 40 = 1480; centred on a screen of 1920 it is 760.
  if (b.Show && b.ShowBill) {
    // The bottom-right corner of the background, 40 pixels (at 96 DPI) in.
    x = m.left + (m.right - m.left) - pw - scaled(40);
    y = m.top + (m.bottom - m.top) - ph - scaled(40);
  } else {
    x = (GetSystemMetrics(SM_CXSCREEN) - pw) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - ph) / 2;
  }
  SetWindowPos(progress.handle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (b.ShowBill) main.showBillboard();
  progress.show();
  main.update();
  progress.Install();
  // After a cancel the wizard stays hidden and the false result keeps advance from running;
  // otherwise it is shown again and advance goes on to the next page.
  if (progress.CancelRequested) {
    main.CloseDown();
    return false;
  }
  show();
  return true;
}

void TfWizard::btnBackClick() {
  if (!IsWindowEnabled(item(IDC_WIZARD_BTNBACK))) return;
  const SetupSettings& settings = forms_.main.settings();
  for (;;) {
    // VerifyUserInfo may have disabled Next on the page being left, which must not carry over to
    // another page.
    EnableWindow(item(IDC_WIZARD_BTNNEXT), TRUE);
    int i = activeIndex() - 1;
    if (i < 0) return;
    moveToPage(i);
    if (i == 0) EnableWindow(item(IDC_WIZARD_BTNBACK), FALSE);
    setCaptions(54, 55);
    const std::string& name = active_->name();
    // The same conditions by which advance passes pages over. A change to one belongs in the other
    // too, or Back would stop at a page that Next skips.
    if ((name == "Readme" && !ReadmeEnabled) || (name == "Userinfo" && !settings.Userdata.Show) ||
        (name == "Setuptype" && !settings.Files.CustomSupported) || (name == "Customsetup" && !customChosen()) ||
        (name == "Destination" && !settings.General.ShowDestination) ||
        (name == "Startmenu" && !settings.General.AskForStartmenu) || (name == "License" && !LicenseEnabled))
      continue;
    if (name == "License") setCaptions(5, 6);
    break;
  }
  // Back from the second page disables the button that had the keyboard.
  HWND focused = GetFocus();
  if (!focused || !IsWindowVisible(focused) || !IsWindowEnabled(focused)) focusControl(nullptr);
}

// Sends what the close box sends, so both take the same way to the cancel confirmation.
void TfWizard::btnCancelClick() { SendMessageA(handle(), WM_CLOSE, 0, 0); }

// Stores the text at each change, unchecked; leaveDestination tests it and makes the folder.
void TfWizard::edtDestChange() {
  forms_.main.settings().Wizard.DestinationFolder = controlText(IDC_DEST_EDTDEST);
  keepPathValues();
}

void TfWizard::edtNChange() {
  forms_.main.settings().Wizard.UserName = controlText(IDC_USERINFO_EDTN);
  keepPathValues();
  VerifyUserInfo();
}

void TfWizard::edtCChange() {
  forms_.main.settings().Wizard.Company = controlText(IDC_USERINFO_EDTC);
  keepPathValues();
  VerifyUserInfo();
}

void TfWizard::VerifyUserInfo() {
  const UserdataSettings& u = forms_.main.settings().Userdata;
  // Whether the fields are shown does not matter: a hidden required field stays empty.
  bool ok = (!controlText(IDC_USERINFO_EDTN).empty() || u.NameOpt) && (!controlText(IDC_USERINFO_EDTC).empty() || u.CompanyOpt);
  // With a name typed, the company empty and CompanyOpt off, Next is disabled; edtNChange and
  // edtCChange repeat the test at each change.
  EnableWindow(item(IDC_WIZARD_BTNNEXT), ok ? TRUE : FALSE);
}

void TfWizard::chkNoClick() {
  // The box says "no icons", so the group's label and list are enabled while it is not checked.
  bool icons = IsDlgButtonChecked(page("Startmenu")->handle(), IDC_SM_CHKNO) != BST_CHECKED;
  EnableWindow(control(IDC_SM_LBLSMG), icons ? TRUE : FALSE);
  EnableWindow(control(IDC_SM_CMBSMG), icons ? TRUE : FALSE);
}

void TfWizard::btnDestFolderClick() {
  TfSelectFolder& dialog = forms_.made(forms_.selectFolder);
  dialog.FolderPath = controlText(IDC_DEST_EDTDEST);
  dialog.showModal();
  // The dialog's result need not be looked at: only OK replaces FolderPath, so after Cancel the
  // same text is written back.
  setControlText(IDC_DEST_EDTDEST, dialog.FolderPath);
}

void TfWizard::command(int id, int notification, HWND) {
  switch (id) {
    case IDC_WIZARD_BTNNEXT:
      if (notification == BN_CLICKED) btnNextClick();
      break;
    case IDC_WIZARD_BTNBACK:
      if (notification == BN_CLICKED) btnBackClick();
      break;
    case IDC_WIZARD_BTNCANCEL:
      if (notification == BN_CLICKED) btnCancelClick();
      break;
    case IDC_DEST_EDTDEST:
      if (notification == EN_CHANGE) edtDestChange();
      break;
    case IDC_USERINFO_EDTN:
      if (notification == EN_CHANGE) edtNChange();
      break;
    case IDC_USERINFO_EDTC:
      if (notification == EN_CHANGE) edtCChange();
      break;
    case IDC_SM_CHKNO:
      if (notification == BN_CLICKED) chkNoClick();
      break;
    case IDC_DEST_BTNDESTFOLDER:
      if (notification == BN_CLICKED) btnDestFolderClick();
      break;
    case IDC_CUSTOM_LBCPS:
      // Selecting, double-clicking and toggling a check all lead to the same handler.
      if (notification == LBN_SELCHANGE || notification == LBN_DBLCLK || notification == kCheckListToggled)
        lbCpsClick();
      break;
    default:
      break;
  }
}

bool TfWizard::formCloseQuery() {
  // The wizard never closes itself: the main window decides through the cancel confirmation.
  SendMessageA(forms_.main.handle(), WM_CLOSE, 0, 0);
  return false;
}

bool TfWizard::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
  if (msg == WM_SHOWWINDOW && wParam) {
    FormShow();
    // False leaves the message to its normal handling; FormShow just adds to it.
    return false;
  }
  if (msg == WM_DRAWITEM && wParam == IDC_WIZARD_IMAGE) {
    paintPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    result = TRUE;
    return true;
  }
  return false;
}

}  // namespace tw
