// The setup on a scaled display (the group's DPI): every form of the templates and every control
// of it at its 96-DPI place times DPI/96, no text of a static control cut off by the scale, the
// folder tree at the scale, and a form moved to a monitor of another DPI laid out anew for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "controls/dialog_template.h"
#include "controls/display_scale.h"
#include "forms/control_ids.h"
#include "forms/wizard_page.h"
#include "form_layout_check.h"
#include "setup_fixture.h"
#include "wizard_driver.h"

namespace tw::test {
namespace {

// What a form places itself after the template: the wizard's notebook, whose place its pages take.
bool placedByTheForm(int, int controlId) { return controlId == IDC_WIZARD_NWIZ; }

class DisplayScaleTest : public SetupFixture {
 protected:
  void SetUp() override {
    SetupFixture::SetUp();
    dpi = displayDpi();
    // The group's display has the DPI it asked for.
    if (const char* want = std::getenv("TW_GUI_DPI")) {
      ASSERT_EQ(dpi, static_cast<UINT>(std::atoi(want)));
    }
  }
  std::unique_ptr<SetupProcess> startSetup() {
    PackageSpec spec;
    spec.script = script({"[General]", "Appname=Acme Tool"});
    return start(buildAppendedPackage(pkg, spec));
  }
  UINT dpi = 96;
};

// Every form of the setup but the background (it fills the screen) and TfTmp (gone by then).
void expectSetupFormsAt(DWORD pid, UINT dpi) {
  auto templates = dialogTemplates(hostPath(TW_SETUP_EXE));
  ASSERT_GE(templates.size(), 18u);
  templates.erase(IDD_MAIN);
  templates.erase(IDD_TMP);
  expectFormsAt(pid, templates, dpi, placedByTheForm);
}

TEST_F(DisplayScaleTest, EveryFormAndControlIsItsTemplateAtTheDisplaysScale) {
  auto p = startSetup();
  ASSERT_TRUE(waitWizard(*p));
  ASSERT_TRUE(waitForms(*p));
  expectSetupFormsAt(p->pid(), dpi);
  // The component list's items and boxes.
  HWND wizard = findWindowWithControl(p->pid(), IDC_WIZARD_BTNNEXT);
  DWORD_PTR height = 0;
  SendMessageTimeoutA(findControl(wizard, IDC_CUSTOM_LBCPS), LB_GETITEMHEIGHT, 0, 0, SMTO_ABORTIFHUNG, 5000, &height);
  expectScaled(static_cast<int>(height), 14, dpi, "component list item height");
  p->kill();
}

// Moved to a monitor of another DPI, each form is laid out for it, where the system put it.
TEST_F(DisplayScaleTest, AFormMovedToAMonitorOfAnotherDpiIsLaidOutForIt) {
  auto p = startSetup();
  HWND wizard = waitWizard(*p);
  ASSERT_TRUE(wizard);
  ASSERT_TRUE(waitForms(*p));
  const UINT other = dpi * 2;
  // The system's suggestion is a rectangle in the form's own process.
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, p->pid());
  ASSERT_TRUE(process);
  void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  ASSERT_TRUE(remote);
  RECT suggestedWizard = {};
  for (HWND top : topLevelWindows(p->pid(), false)) {
    if (windowClass(top) != "#32770" || findControl(top, IDC_MAIN_LBL)) continue;
    RECT now = windowRect(top);
    RECT suggested = {now.left + 7, now.top + 5, now.left + 7 + 2 * (now.right - now.left),
                      now.top + 5 + 2 * (now.bottom - now.top)};
    if (top == wizard) suggestedWizard = suggested;
    ASSERT_TRUE(WriteProcessMemory(process, remote, &suggested, sizeof suggested, nullptr));
    DWORD_PTR r = 0;
    ASSERT_TRUE(SendMessageTimeoutA(top, WM_DPICHANGED, MAKEWPARAM(other, other), reinterpret_cast<LPARAM>(remote),
                                    SMTO_ABORTIFHUNG, 5000, &r));
  }
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  expectSetupFormsAt(p->pid(), other);
  RECT w = windowRect(wizard);
  EXPECT_EQ(w.left, suggestedWizard.left);
  EXPECT_EQ(w.top, suggestedWizard.top);
  DWORD_PTR height = 0;
  SendMessageTimeoutA(findControl(wizard, IDC_CUSTOM_LBCPS), LB_GETITEMHEIGHT, 0, 0, SMTO_ABORTIFHUNG, 5000, &height);
  expectScaled(static_cast<int>(height), 14, other, "component list item height");
  // The pages take the notebook's new place.
  RECT page = placeInDialog(wizard, GetParent(findControl(wizard, IDC_WELCOME_LABEL2)));
  expectScaled(page.left, 139, other, "page left");
  expectScaled(page.right, 139 + 321, other, "page right");
  expectScaled(page.bottom, 275, other, "page bottom");
  p->kill();
}

// The text of a static control, measured as it draws it: broken into lines at its width, in the
// font the form gives it. (The font is taken from the form's design, made at the display's DPI:
// the system's static control does not tell another process its font.)
struct TextFit {
  SIZE text = {};
  SIZE box = {};
  bool fits() const { return text.cx <= box.cx && text.cy <= box.cy; }
};

// The control's text in the font, in a box the size of `place`.
TextFit measureStatic(HWND control, HFONT font, const RECT& place) {
  TextFit fit;
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  fit.box = {place.right - place.left, place.bottom - place.top};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  LONG style = GetWindowLongA(control, GWL_STYLE);
  UINT flags = DT_CALCRECT | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0u);
  const LONG type = style & SS_TYPEMASK;
  if (type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE) flags |= DT_WORDBREAK;
  RECT r = {0, 0, fit.box.cx, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
  fit.text = {r.right, r.bottom};
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return fit;
}

bool isTextStatic(HWND control) {
  if (windowClass(control) != "Static") return false;
  const LONG type = GetWindowLongA(control, GWL_STYLE) & SS_TYPEMASK;
  return (type <= SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) && GetWindowTextLengthW(control) > 0;
}

HFONT boldFont(int points, const char* face, UINT dpi) {
  return CreateFontA(-MulDiv(points, static_cast<int>(dpi), 72), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

// Every static text fits its control at the display's scale as it does at 96 DPI. A text that is
// cut at 96 DPI already (the templates' fixed sizes with this system's font metrics) is named in
// the output: that is the layout's, not the scale's.
TEST_F(DisplayScaleTest, NoStaticTextIsCutOffByTheScale) {
  const std::string stage = hostPath(TW_HELLO_STAGE) + "\\";
  const std::string package = pkg + "Hello-setup.exe";
  SetupProcess twpack(hostPath(TW_TWPACK_EXE), {"build", stage + "hello.mtw", "-o", package, "--stub", runtimePath()}, "");
  ASSERT_TRUE(twpack.waitForExit(60000));
  ASSERT_EQ(twpack.exitCode(), 0u);
  auto p = start(package);
  ASSERT_TRUE(waitWizard(*p));
  ASSERT_TRUE(waitForms(*p));
  std::set<int> headings;
  for (const WizardPageInfo& page : kWizardPages) headings.insert(page.headingId);
  std::vector<HWND> dialogs = dialogsOf(p->pid());
  int checked = 0;
  for (const auto& [id, layout] : dialogTemplates(hostPath(TW_SETUP_EXE))) {
    if (id == IDD_MAIN) continue;  // the background's labels take the size of their texts
    HWND dialog = dialogOfTemplate(dialogs, layout);
    if (!dialog) continue;  // the template test names it
    struct Fonts {
      HFONT form, heading, aboutName;
    };
    const UINT scales[2] = {96, dpi};
    Fonts fonts[2];
    for (int i = 0; i < 2; ++i)
      fonts[i] = {createDialogFont(layout.font, scales[i]), boldFont(12, "Arial", scales[i]), boldFont(10, "Tahoma", scales[i])};
    for (const DialogItemLayout& item : layout.items) {
      HWND c = GetDlgItem(dialog, item.id);
      if (!isTextStatic(c)) continue;
      TextFit fit[2];
      for (int i = 0; i < 2; ++i) {
        const Fonts& f = fonts[i];
        HFONT font = headings.count(item.id) ? f.heading : item.id == IDC_ABOUT_LABEL1 ? f.aboutName : f.form;
        fit[i] = measureStatic(c, font, scaleRectToDpi(item.rect, scales[i]));
      }
      const std::string what = "control " + std::to_string(item.id) + " \"" + windowText(c) + "\"";
      if (!fit[0].fits()) {
        std::printf("cut at 96 DPI already: %s (%ld x %ld in %ld x %ld)\n", what.c_str(), fit[0].text.cx, fit[0].text.cy,
                    fit[0].box.cx, fit[0].box.cy);
        continue;
      }
      // The control's own size, as the window has it.
      RECT client;
      GetClientRect(c, &client);
      EXPECT_EQ(fit[1].box.cx, client.right) << what;
      EXPECT_EQ(fit[1].box.cy, client.bottom) << what;
      EXPECT_TRUE(fit[1].fits()) << what << ": " << fit[1].text.cx << " x " << fit[1].text.cy << " in " << fit[1].box.cx
                                 << " x " << fit[1].box.cy;
      ++checked;
    }
    for (const Fonts& f : fonts) {
      DeleteObject(f.form);
      DeleteObject(f.heading);
      DeleteObject(f.aboutName);
    }
  }
  EXPECT_GE(checked, 40);
  p->kill();
}

// The folder dialog's tree: its indent and rows at the display's scale, its folder icons and
// texts in them (the screenshot shows them).
TEST_F(DisplayScaleTest, TheFolderTreeIsDrawnAtTheDisplaysScale) {
  PackageSpec spec;
  spec.script = script({"[General]", "Appname=Tool", "AskForStartmenu=0", "[Files]", "DefaultFolder=C:\\Tool"});
  auto p = start(buildAppendedPackage(pkg, spec));
  HWND w = waitWizard(*p);
  ASSERT_TRUE(w);
  WizardDriver wizard(w);
  ASSERT_TRUE(wizard.waitPage("Welcome"));
  ASSERT_TRUE(wizard.next("Destination"));
  click(wizard.control(IDC_DEST_BTNDESTFOLDER));
  DWORD pid = p->pid();
  HWND dialog = waitFor([pid] { return findWindowWithControl(pid, IDC_SELDIR_LBDIR); }, kStartTimeout);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(waitIdle(dialog, kStartTimeout));
  HWND tree = findControl(dialog, IDC_SELDIR_LBDIR);
  DWORD_PTR indent = 0, rowHeight = 0;
  SendMessageTimeoutA(tree, TVM_GETINDENT, 0, 0, SMTO_ABORTIFHUNG, 5000, &indent);
  SendMessageTimeoutA(tree, TVM_GETITEMHEIGHT, 0, 0, SMTO_ABORTIFHUNG, 5000, &rowHeight);
  expectScaled(static_cast<int>(indent), 19, dpi, "tree indent");
  // A row holds a small icon, 16 pixels at 96 DPI.
  EXPECT_GE(static_cast<int>(rowHeight), atDisplayScale(16));
  save(screenshot(dialog), "select-folder-at-scale.png");
  p->kill();
}

}  // namespace
}  // namespace tw::test
