/*
 * Runs the setup's background window and, through it, the start and the end of the whole setup.
 * formCreate parks the window off-screen, showMain posts a message, and FormShow answers it by
 * running setupStart once. That loads the control files, fills in the language, lets applyScript
 * turn the script into settings and layout, and then shows the wizard. After a DPI change the
 * label fonts and positions are worked out again, with scriptApplied_ choosing between built-in
 * and script values. A close request goes through FormCloseQuery to CloseDown, whose Closing flag
 * the progress window also watches.
 */
#include "forms/main_form.h"

#include <cstdlib>
#include <cstring>
#include <exception>

#include "controls/application.h"
#include "controls/colors.h"
#include "controls/display_scale.h"
#include "controls/high_contrast.h"
#include "controls/label_control.h"
#include "controls/parent_background.h"
#include "controls/picture_control.h"
#include "forms/control_ids.h"
#include "forms/forms.h"
#include "forms/language_targets.h"
#include "forms/setup_folders.h"
#include "package/trailer.h"
#include "util/console_win32.h"
#include "util/file_io.h"
#include "util/text.h"

namespace tw {

namespace {

constexpr UINT kStartSetup = WM_APP + 1;
constexpr Colour kDefaultGradient = 8421376;
constexpr Colour kSystemWindowColour = 0x80000005u;
constexpr char kVersion[] = "2.41.639.0";

HFONT createFont(UINT dpi, const std::string& face, int points, const FontStyle& style) {
  return CreateFontA(fontHeightForDpi(points, dpi), 0, 0, 0, style.bold ? FW_BOLD : FW_NORMAL, style.italic, style.underline,
                     style.strikeOut, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH, face.c_str());
}

// A null source window means screen coordinates, and the count of 2 converts both corners of the
// rectangle. The result is in the client coordinates of parent, which moveTo takes for a child.
RECT windowRectIn(HWND parent, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void moveTo(HWND w, int x, int y) { SetWindowPos(w, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); }

}  // namespace

void ShowMessageBox(const std::string& text) { MessageBoxA(nullptr, text.c_str(), "", MB_OK); }

TfMain::~TfMain() = default;

void TfMain::create() { Form::create(IDD_MAIN, Application::instance().handle()); }

void TfMain::formCreate() {
  HMENU menu = GetSystemMenu(handle(), FALSE);
  AppendMenuA(menu, MF_SEPARATOR, IDM_MAIN_SEPARATOR, nullptr);
  AppendMenuA(menu, MF_STRING, IDM_MAIN_ABOUT, "&About Marlowen Tidewright...");
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // Parked far to the left, the window can be shown without being seen. applyScript brings it to x
  // = 0 when the script's Show is set or in debug mode.
  SetWindowPos(handle(), nullptr, -65000, 0, sw + 1, sh, SWP_NOZORDER | SWP_NOACTIVATE);
  // Only the first argument counts, and the comparison is case-sensitive.
  DebugMode = __argc > 1 && std::strcmp(__argv[1], "/debug") == 0;
  colors_ = GradientColors{resolveColor(kDefaultGradient), resolveColor(kDefaultGradient), resolveColor(kDefaultGradient)};
  // scriptApplied_ is still false here, so the labels get the built-in fonts.
  makeLabelFonts();
  labelSetShadow(item(IDC_MAIN_LBL), resolveColor(kSystemWindowColour));
  FormResize();
}

void TfMain::showMain() {
  ShowWindow(handle(), SW_SHOWNORMAL);
  PostMessageA(handle(), kStartSetup, 0, 0);
}

// True means the message is dealt with and result is set; false leaves it to the default handling,
// even where something was done here first.
bool TfMain::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
  switch (msg) {
    case kStartSetup:
      FormShow();
      result = TRUE;
      return true;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(handle(), &r);
      paintBackground(reinterpret_cast<HDC>(wParam), r, POINT{0, 0});
      // A dialog procedure hands the sender its answer through DWLP_MSGRESULT. The nonzero value
      // says the background is already erased.
      SetWindowLongPtrA(handle(), DWLP_MSGRESULT, 1);
      result = TRUE;
      return true;
    }
    case WM_PRINTCLIENT: {
      RECT r;
      GetClientRect(handle(), &r);
      paintBackground(reinterpret_cast<HDC>(wParam), r, POINT{0, 0});
      result = TRUE;
      return true;
    }
    case kPaintParentBackground: {
      HWND child = reinterpret_cast<HWND>(lParam);
      RECT r = windowRectIn(handle(), child);
      // The DC belongs to the child, so its position in the form is passed as the origin. For a
      // child at (200, 50) sized 100 x 20, the area is (200, 50)-(300, 70) and lands at (0,
      // 0)-(100, 20) in the DC, in line with the form's own gradient.
      paintBackground(reinterpret_cast<HDC>(wParam), r, POINT{r.left, r.top});
      SetWindowLongPtrA(handle(), DWLP_MSGRESULT, 1);
      result = TRUE;
      return true;
    }
    case WM_DPICHANGED:
      // The background keeps the size the system gives it on the new monitor.
      applyDpi(LOWORD(wParam));
      if (const RECT* r = reinterpret_cast<const RECT*>(lParam))
        SetWindowPos(handle(), nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      result = TRUE;
      return true;
    case WM_SIZE:
      FormResize();
      // The gradient depends on the client height, so a new size makes the whole surface stale,
      // including what the children draw from it.
      RedrawWindow(handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      return false;
    case WM_LBUTTONUP:
      FormClick();
      return false;
    case WM_SYSCOMMAND:
      if (wParam == IDM_MAIN_ABOUT) showAbout();
      return false;  // the default system-command handling follows
    default:
      return false;
  }
}

void TfMain::paintBackground(HDC dc, const RECT& area, POINT origin) {
  if (highContrast()) {
    RECT r = {area.left - origin.x, area.top - origin.y, area.right - origin.x, area.bottom - origin.y};
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    return;
  }
  RECT client;
  GetClientRect(handle(), &client);
  // The full client height is passed, not that of the area, so that pieces painted separately join
  // without a seam.
  paintGradient(dc, colors_, client.bottom, area, origin);
}

void TfMain::showAbout() {
  TfAbout& about = forms_.made(forms_.about);
  about.setVersionText(std::string("Version ") + kVersion);
  about.showModal();
  forms_.wizard.focus();
}

void TfMain::FormResize() {
  HWND cr = item(IDC_MAIN_LBLCR);
  // Without the label there is nothing to place, and windowRectIn would return a rectangle that
  // was never filled.
  if (!cr) return;
  RECT w, c;
  GetWindowRect(handle(), &w);
  c = windowRectIn(handle(), cr);
  int height = w.bottom - w.top;
  // Measured up from the window's bottom edge: with a window height of 1080, a label height of 15
  // and 60 pixels of scaled distance, y is 1005.
  moveTo(cr, c.left, height - (c.bottom - c.top) - scaled(60));
}

void TfMain::FormClick() { forms_.wizard.focus(); }

// Always refuses the close itself; the program ends through CloseDown instead. With ConfirmClose
// off that happens at once, otherwise the close dialog asks, and the modal-loop test keeps a
// second request from opening it twice. TfProgress sends WM_CLOSE here and then reads Closing to
// learn the outcome.
bool TfMain::FormCloseQuery() {
  if (!Closing && !ConfirmClose) {
    CloseDown();
    return false;
  }
  if (!Closing && !forms_.close.inModalLoop()) forms_.made(forms_.close).showModal();
  return false;
}

void TfMain::FormShow() {
  // The start must run only once, however often FormShow is called.
  if (started_) return;
  started_ = true;
  if (!setupStart()) Application::instance().terminate();
}

// A std::exception is swallowed and nothing is returned, so a caller has to check that target
// exists before using it.
void TfMain::extractSetupEntry(const std::string& indexName, const std::string& entry, const std::string& target) {
  try {
    forms_.extractor.ExtractArchiveEntry(SourceFolder + indexName, SourceFolder, entry, TempFolder + "_mtw.tmp", target,
                                         false, forms_.progress.CurFileBytes, processPendingMessages);
  } catch (const std::exception&) {
    // A picture or text the setup archive cannot give is left out.
  }
}

bool TfMain::setupStart() {
  SetupFiles files;
  std::string error = loadSetupFiles(forms_.extractor, SourceFolder, files, forms_.progress.CurFileBytes,
                                     processPendingMessages, forms_.languageSwitch);
  // Stored before the errors are examined, because CloseDown in the next branch removes the folder
  // named here.
  TempFolder = files.tempFolder;
  if (!files.languageSwitchError.empty()) {
    // A mistaken switch, told as the others are: the log, the console and a box.
    if (forms_.deployment) forms_.deployment->note("setup", "check-command-line", "/LANG", "failed", error);
    writeToConsole(ConsoleStream::Error, "Setup: " + error + "\r\n");
    MessageBoxA(nullptr, error.c_str(), "Setup", MB_OK | MB_ICONERROR);
    Exit = ExitCode::BadCommandLine;
    CloseDown();  // nothing was installed, so nothing of the run stays
    // True in spite of the error: CloseDown has already ended the application, and false would
    // make FormShow terminate it again.
    return true;
  }
  if (!error.empty()) {
    ShowMessageBox(error);
    // Replaces the Cancelled default before false makes FormShow terminate.
    Exit = ExitCode::FatalError;
    return false;
  }
  // The table must be in place before FillLanguage, which writes from language_ into the forms.
  setLanguage(std::move(files.language));
  FillLanguage();
  script_ = std::move(files.script);
  applyScript();
  // 8. The wizard.
  forms_.about.setVersionText(kVersion);
  // Shown only after applyScript has set the wizard's texts, fonts, page switches and components.
  forms_.wizard.show();
  forms_.wizard.focus();
  // The other windows once the first page is drawn and the user reads it.
  Application::instance().whenIdle([this] { return forms_.makeNextForm(); });
  return true;
}

void TfMain::applyScript() {
  // Must come first: everything below reads settings_, partly through references into it.
  settings_ = readSetupSettings(script_);
  const BackgroundSettings& b = settings_.Background;
  HWND h = handle();
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // 7.1
  std::string caption = b.Caption;
  colors_ = GradientColors{resolveColor(b.Color1), resolveColor(b.Color2), resolveColor(b.Color3)};
  // 7.2, 7.3
  if (b.Show) {
    RECT r;
    GetWindowRect(h, &r);
    moveTo(h, 0, r.top);
  }
  if (!b.ShowCaption && !DebugMode && b.Show) {
    setShowCaption(false);
    // Four pixels beyond the screen on each side push the window's edges out of view: a 1920 x
    // 1080 screen gives 1928 x 1088 at (-4, -4).
    SetWindowPos(h, nullptr, -4, -4, sw + 8, sh + 8, SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (b.Show) {
    ShowWindow(h, SW_MAXIMIZE);
  }
  // 7.4 The billboard; a name that would leave the temporary folder is not used.
  if (isValidAppendedName(b.Bill)) extractSetupEntry("Setup.idx", "//BILLBOARD", TempFolder + b.Bill);
  BillboardFile = TempFolder + b.Bill;
  // 7.5
  if (DebugMode) {
    setShowCaption(true);
    // Not maximized means the window may still be parked off-screen, as when Show is off; debug
    // mode brings it into view anyway.
    if (!IsZoomed(h)) {
      RECT r;
      GetWindowRect(h, &r);
      moveTo(h, 0, r.top);
    }
    caption += " [DEBUG]";
  }
  setCaption(caption);
  // 7.6 The three labels; only the title has a shadow.
  struct LabelSettings {
    int id;
    const std::string& text;
    const std::string& font;
    int32_t size;
    Colour color;
    const FontStyle& style;
  };
  const LabelSettings labels[] = {
      {IDC_MAIN_LBL, b.lbl, b.lblFont, b.lblFontSize, b.lblFontColor, b.lblFontStyle},
      {IDC_MAIN_LBL2, b.lbl2, b.lbl2Font, b.lbl2FontSize, b.lbl2FontColor, b.lbl2FontStyle},
      {IDC_MAIN_LBLCR, b.lblCr, b.lblCrFont, b.lblCrFontSize, b.lblCrFontColor, b.lblCrFontStyle}};
  // Set before makeLabelFonts, which would otherwise pick the built-in fonts again.
  scriptApplied_ = true;
  makeLabelFonts();
  for (const LabelSettings& l : labels) {
    HWND label = item(l.id);
    labelSetColor(label, resolveColor(l.color));
    SetWindowTextA(label, l.text.c_str());
  }
  labelSetShadow(item(IDC_MAIN_LBL), resolveColor(b.lblShadowColor));
  // 7.7 The wizard's text panes.
  const DialogsSettings& d = settings_.Dialogs;
  forms_.wizard.setMemoFont(IDC_README_MREADME, d.LblReaName, d.LblReaSize, d.LblReaStyle);
  forms_.wizard.setMemoFont(IDC_LICENSE_MLIC, d.LblLicName, d.LblLicSize, d.LblLicStyle);
  // 7.8 The logo.
  HWND gif = item(IDC_MAIN_IMGGIF);
  bool logoName = isValidAppendedName(b.logo);
  if (logoName) extractSetupEntry("Setup.idx", "//BACKLOGO", TempFolder + b.logo);
  pictureClear(gif);
  // Size zero comes first, so that without a logo placeLabels measures a width of 0 and starts the
  // labels at the plain margin.
  SetWindowPos(gif, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (logoName && fileExists(TempFolder + b.logo) && pictureLoadFile(gif, TempFolder + b.logo)) moveTo(gif, scaled(10), scaled(10));
  // 7.9
  placeLabels();
  // 7.10 The setup types.
  const SetuptypesSettings& t = settings_.Setuptypes;
  forms_.wizard.setControlText(IDC_TYPE_RADTYPICAL, t.Typicial);
  forms_.wizard.setControlText(IDC_TYPE_LABEL30, t.TypicialDesc);
  forms_.wizard.setControlText(IDC_TYPE_RADMINIMAL, t.Minimal);
  forms_.wizard.setControlText(IDC_TYPE_LABEL31, t.MinimalDesc);
  // 7.11
  const GeneralSettings& g = settings_.General;
  Appname = g.Appname;
  if (g.ShowReadme) extractSetupEntry("Setup.idx", "//README", TempFolder + "Readme.txt");
  // The page needs both the script's wish and the file, since extraction can fail silently.
  // Windows file names ignore case, so this is the Readme.txt written above.
  forms_.wizard.ReadmeEnabled = g.ShowReadme && fileExists(TempFolder + "readme.txt");
  if (g.ShowLicense) extractSetupEntry("Setup.idx", "//LICENSE", TempFolder + "License.txt");
  forms_.wizard.LicenseEnabled = g.ShowLicense && fileExists(TempFolder + "license.txt");
  // The settings are brought in line with what is really available, for later readers of
  // settings().
  if (!forms_.wizard.ReadmeEnabled) settings_.General.ShowReadme = false;
  if (!forms_.wizard.LicenseEnabled) settings_.General.ShowLicense = false;
  // 7.12 The component list.
  forms_.wizard.fillComponents(settings_.components);
  // The third label's height may have changed with its font, so its distance from the bottom is
  // worked out again.
  FormResize();
  update();
}

void TfMain::makeLabelFonts() {
  const BackgroundSettings& b = settings_.Background;
  // Holds the face and style by value, unlike LabelSettings in applyScript, because the built-in
  // values are temporaries with no settings behind them.
  struct LabelFont {
    int id;
    std::string face;
    int32_t size;
    FontStyle style;
  };
  const LabelFont fonts[] = {
      scriptApplied_ ? LabelFont{IDC_MAIN_LBL, b.lblFont, b.lblFontSize, b.lblFontStyle} : LabelFont{IDC_MAIN_LBL, "Arial", 16, {}},
      scriptApplied_ ? LabelFont{IDC_MAIN_LBL2, b.lbl2Font, b.lbl2FontSize, b.lbl2FontStyle}
                     : LabelFont{IDC_MAIN_LBL2, "Arial", 8, {}},
      scriptApplied_ ? LabelFont{IDC_MAIN_LBLCR, b.lblCrFont, b.lblCrFontSize, b.lblCrFontStyle}
                     : LabelFont{IDC_MAIN_LBLCR, "Arial", 9, {}}};
  for (const LabelFont& f : fonts) labelSetFont(item(f.id), createFont(dpi(), f.face, f.size, f.style));
}

void TfMain::dpiChanged() {
  // Fonts come first, because placeLabels measures text with them and FormResize then uses the
  // resulting label height.
  makeLabelFonts();
  if (scriptApplied_) placeLabels();
  FormResize();
}

void TfMain::setShowCaption(bool visible) {
  LONG style = GetWindowLongA(handle(), GWL_STYLE);
  style = visible ? (style | WS_CAPTION) : (style & ~WS_CAPTION);
  SetWindowLongA(handle(), GWL_STYLE, style);
  // Windows caches the frame, so a changed caption style takes effect only with SWP_FRAMECHANGED;
  // the position and size arguments are ignored.
  SetWindowPos(handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

void TfMain::placeLabels() {
  HWND lbl = item(IDC_MAIN_LBL), lbl2 = item(IDC_MAIN_LBL2), cr = item(IDC_MAIN_LBLCR);
  RECT g = windowRectIn(handle(), item(IDC_MAIN_IMGGIF));
  int gifWidth = g.right - g.left;
  RECT t = windowRectIn(handle(), lbl);
  const int margin = scaled(10);
  moveTo(lbl, gifWidth + margin, t.top);
  // Half a point is rounded down.
  int offset = scaled(10 + settings_.Background.lblFontSize * 3 / 2);
  moveTo(lbl2, gifWidth + margin, t.top + offset);
  RECT w;
  GetWindowRect(handle(), &w);
  int width = (w.right - w.left) - 2 * margin;
  RECT c = windowRectIn(handle(), cr);
  // Auto-sizing goes off before the wide size is set, so that the alignment below has room to work
  // in.
  labelSetAutoSize(cr, false);
  SetWindowPos(cr, nullptr, margin, c.top, width, labelTextExtent(cr).cy, SWP_NOZORDER | SWP_NOACTIVATE);
  labelSetAlign(cr, LabelAlign::Left);
  // 0 moves the label to the title's column, while 2 and 3 align the text within the full width.
  // Any other value, 1 included, leaves it left-aligned at the margin.
  switch (settings_.Background.LblCrPos) {
    case 0: moveTo(cr, gifWidth + margin, c.top); break;
    case 2: labelSetAlign(cr, LabelAlign::Center); break;
    case 3: labelSetAlign(cr, LabelAlign::Right); break;
    default: break;
  }
}

void TfMain::FillLanguage() { fillLanguage(forms_, language_); }

void TfMain::showBillboard() {
  // TfProgress::runCompleted shows these labels again and hides the picture.
  for (int id : {IDC_MAIN_LBL, IDC_MAIN_LBL2, IDC_MAIN_LBLCR}) ShowWindow(item(id), SW_HIDE);
  HWND gif = item(IDC_MAIN_IMGGIF);
  moveTo(gif, 0, 0);
  // A billboard the setup archive lacked leaves the corner empty.
  if (!fileExists(BillboardFile) || !pictureLoadFile(gif, BillboardFile)) pictureClear(gif);
  update();
}

void TfMain::CloseDown() {
  // Set before the folders are removed: from here on FormCloseQuery asks nothing more, and
  // TfProgress::noteShutdown turns the flag into a cancelled run.
  Closing = true;
  try {
    removeWorkFolder(TempFolder, false);
    // An extraction folder is removed only when this flag says that a package was unpacked.
    if (PackageExtracted) removeWorkFolder(ExtractionFolder, true);
  } catch (...) {
    // The program ends in every case.
  }
  Application::instance().terminate();
}

}  // namespace tw
