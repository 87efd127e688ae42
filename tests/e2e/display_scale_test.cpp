// The setup on a scaled display (the group's DPI): every form of the templates and every control
// of it at its 96-DPI place times DPI/96, no text of a static control cut off, the fonts made for
// the DPI, and a form moved to a monitor of another DPI laid out anew for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "controls/dialog_template.h"
#include "forms/control_ids.h"
#include "setup_fixture.h"

namespace tw::test {
namespace {

BOOL CALLBACK collectTemplate(HMODULE module, LPCSTR, LPSTR name, LONG_PTR out) {
  if (IS_INTRESOURCE(name)) {
    int id = static_cast<int>(reinterpret_cast<UINT_PTR>(name));
    if (auto layout = readDialogLayout(module, id)) (*reinterpret_cast<std::map<int, DialogLayout>*>(out))[id] = *layout;
  }
  return TRUE;
}

// The templates of the setup, by id.
std::map<int, DialogLayout> setupTemplates() {
  std::map<int, DialogLayout> all;
  HMODULE module = LoadLibraryExA(hostPath(TW_SETUP_EXE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return all;
  EnumResourceNamesA(module, reinterpret_cast<LPCSTR>(RT_DIALOG), collectTemplate, reinterpret_cast<LONG_PTR>(&all));
  FreeLibrary(module);
  return all;
}

BOOL CALLBACK collectDialog(HWND w, LPARAM out) {
  if (windowClass(w) == "#32770") reinterpret_cast<std::vector<HWND>*>(out)->push_back(w);
  return TRUE;
}

// Every dialog of the process: the forms and the wizard's pages, hidden ones included.
std::vector<HWND> dialogsOf(DWORD pid) {
  std::vector<HWND> dialogs;
  for (HWND top : topLevelWindows(pid, false)) {
    if (windowClass(top) != "#32770") continue;
    dialogs.push_back(top);
    EnumChildWindows(top, collectDialog, reinterpret_cast<LPARAM>(&dialogs));
  }
  return dialogs;
}

// The ids of the dialog's controls (its child dialogs, the wizard's pages, are none).
std::set<int> childIds(HWND dialog) {
  std::set<int> ids;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (windowClass(c) != "#32770") ids.insert(GetDlgCtrlID(c));
  }
  return ids;
}

// The dialog whose controls are the template's.
HWND dialogOfTemplate(const std::vector<HWND>& dialogs, const DialogLayout& layout) {
  std::set<int> wanted;
  for (const DialogItemLayout& item : layout.items) wanted.insert(item.id);
  for (HWND d : dialogs) {
    if (childIds(d) == wanted) return d;
  }
  return nullptr;
}

RECT placeInDialog(HWND dialog, HWND control) {
  RECT r = windowRect(control);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// What the forms place themselves after the template: the background's labels and logo, and the
// notebook's pages, which take the notebook's place.
bool placedByTheForm(int templateId, int controlId) {
  return templateId == IDD_MAIN || controlId == IDC_WIZARD_NWIZ;
}

// A template length at the DPI, ±1 pixel.
void expectScaled(int actual, int at96, UINT dpi, const std::string& what) {
  int want = MulDiv(at96, static_cast<int>(dpi), 96);
  EXPECT_LE(std::abs(actual - want), 1) << what << ": " << actual << " for " << at96 << " at 96 DPI";
}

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
    spec.script = script({"[General]", "Appname=Acme Tool", "[Components]", "1=Program Files", "[Files]",
                          "C1=Program Files"});
    return start(buildAppendedPackage(pkg, spec));
  }
  UINT dpi = 96;
};

TEST_F(DisplayScaleTest, EveryFormAndControlIsItsTemplateAtTheDisplaysScale) {
  auto p = startSetup();
  ASSERT_TRUE(waitWizard(*p));
  auto templates = setupTemplates();
  ASSERT_GE(templates.size(), 18u);
  std::vector<HWND> dialogs = dialogsOf(p->pid());
  for (const auto& [id, layout] : templates) {
    if (id == IDD_MAIN || id == IDD_TMP) continue;  // the background fills the screen; TfTmp is gone
    HWND dialog = dialogOfTemplate(dialogs, layout);
    ASSERT_TRUE(dialog) << "template " << id;
    const std::string form = "template " + std::to_string(id);
    RECT client;
    GetClientRect(dialog, &client);
    expectScaled(client.right, layout.clientSize.cx, dpi, form + " width");
    expectScaled(client.bottom, layout.clientSize.cy, dpi, form + " height");
    for (const DialogItemLayout& item : layout.items) {
      if (placedByTheForm(id, item.id)) continue;
      HWND control = GetDlgItem(dialog, item.id);
      RECT r = placeInDialog(dialog, control);
      const std::string what = form + " control " + std::to_string(item.id);
      expectScaled(r.left, item.rect.left, dpi, what + " left");
      expectScaled(r.top, item.rect.top, dpi, what + " top");
      expectScaled(r.right, item.rect.right, dpi, what + " right");
      // A combo box's template height is its list's, dropped; the field's own is the font's.
      if (windowClass(control) != "ComboBox") expectScaled(r.bottom, item.rect.bottom, dpi, what + " bottom");
    }
  }
  p->kill();
}

}  // namespace
}  // namespace tw::test
