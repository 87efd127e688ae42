// What a screen reader hears of each page: the accessible objects of the setup's windows, read
// through oleacc from this process as a screen reader reads them.
#include <gtest/gtest.h>

#include <oleacc.h>


#include "controls/new_gauge.h"
#include "forms/control_ids.h"
#include "setup_fixture.h"

namespace tw::test {
namespace {

struct Spoken {
  bool found = false;
  std::string name;
  long role = 0;
  long state = 0;
  std::string value;
};

std::string narrow(BSTR s) {
  std::string out;
  if (!s) return out;
  int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  out.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  return out;
}

Spoken speak(IAccessible* acc, long child) {
  Spoken s;
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = child;
  BSTR name = nullptr;
  if (SUCCEEDED(acc->get_accName(id, &name))) s.name = narrow(name);
  SysFreeString(name);
  VARIANT v;
  VariantInit(&v);
  if (SUCCEEDED(acc->get_accRole(id, &v)) && v.vt == VT_I4) s.role = v.lVal;
  VariantClear(&v);
  if (SUCCEEDED(acc->get_accState(id, &v)) && v.vt == VT_I4) s.state = v.lVal;
  VariantClear(&v);
  BSTR value = nullptr;
  if (SUCCEEDED(acc->get_accValue(id, &value))) s.value = narrow(value);
  SysFreeString(value);
  s.found = true;
  return s;
}

Spoken speakWindow(HWND w) {
  IAccessible* acc = nullptr;
  if (FAILED(AccessibleObjectFromWindow(w, OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void**>(&acc))) || !acc)
    return {};
  Spoken s = speak(acc, CHILDID_SELF);
  acc->Release();
  return s;
}

BOOL CALLBACK collectAll(HWND w, LPARAM out) {
  reinterpret_cast<std::vector<HWND>*>(out)->push_back(w);
  return TRUE;
}

std::vector<HWND> controlsOf(DWORD pid) {
  std::vector<HWND> all;
  for (HWND top : topLevelWindows(pid, false)) EnumChildWindows(top, collectAll, reinterpret_cast<LPARAM>(&all));
  return all;
}

std::string withoutAccessMark(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

class AccessibilityTest : public SetupFixture {
 protected:
  void SetUp() override {
    SetupFixture::SetUp();
    CoInitialize(nullptr);
    const std::string stage = hostPath(TW_HELLO_STAGE) + "\\";
    const std::string package = pkg + "Hello-setup.exe";
    SetupProcess twpack(hostPath(TW_TWPACK_EXE), {"build", stage + "hello.mtw", "-o", package, "--stub", runtimePath()}, "");
    ASSERT_TRUE(twpack.waitForExit(60000));
    ASSERT_EQ(twpack.exitCode(), 0u);
    setup = start(package);
    main = waitMain(*setup);
    wizard = waitWizard(*setup);
    ASSERT_TRUE(main && wizard);
    ASSERT_TRUE(waitForms(*setup));
  }
  void TearDown() override {
    if (setup) setup->kill();
    CoUninitialize();
  }
  std::unique_ptr<SetupProcess> setup;
  HWND main = nullptr, wizard = nullptr;
};

TEST_F(AccessibilityTest, OurOwnControlsSpeakTheirRoleNameStateAndValue) {
  // The background's labels and logo.
  for (int id : {IDC_MAIN_LBL, IDC_MAIN_LBL2, IDC_MAIN_LBLCR}) {
    HWND label = findControl(main, id);
    Spoken s = speakWindow(label);
    EXPECT_EQ(s.role, ROLE_SYSTEM_STATICTEXT) << id;
    EXPECT_EQ(s.name, windowText(label)) << id;
    EXPECT_NE(s.name, "") << id;
  }
  Spoken logo = speakWindow(findControl(main, IDC_MAIN_IMGGIF));
  EXPECT_EQ(logo.role, ROLE_SYSTEM_GRAPHIC);
  EXPECT_EQ(logo.name, windowText(main));

  // The gauge: a progress bar with its percentage, named as its form when its labels are empty.
  HWND progress = findWindowWithControl(setup->pid(), IDC_PROGRESS_PRG);
  if (!progress) {
    for (HWND w : topLevelWindows(setup->pid(), false)) {
      if (findControl(w, IDC_PROGRESS_PRG)) progress = w;
    }
  }
  ASSERT_TRUE(progress);
  HWND gauge = findControl(progress, IDC_PROGRESS_PRG);
  Spoken g = speakWindow(gauge);
  EXPECT_EQ(g.role, ROLE_SYSTEM_PROGRESSBAR);
  EXPECT_NE(g.name, "");
  DWORD_PTR value = 0, low = 0, high = 0;
  SendMessageTimeoutA(gauge, kGaugeGetProgress, 0, 0, SMTO_ABORTIFHUNG, 5000, &value);
  SendMessageTimeoutA(gauge, kGaugeGetMinValue, 0, 0, SMTO_ABORTIFHUNG, 5000, &low);
  SendMessageTimeoutA(gauge, kGaugeGetMaxValue, 0, 0, SMTO_ABORTIFHUNG, 5000, &high);
  ASSERT_NE(high, low);
  EXPECT_EQ(g.value, std::to_string((static_cast<long>(value) - static_cast<long>(low)) * 100 /
                                    (static_cast<long>(high) - static_cast<long>(low))) + " %");

  // The component list: a list named by its label, each item a check box with its state.
  HWND list = findControl(wizard, IDC_CUSTOM_LBCPS);
  IAccessible* acc = nullptr;
  ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(list, OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void**>(&acc))));
  Spoken self = speak(acc, CHILDID_SELF);
  EXPECT_EQ(self.role, ROLE_SYSTEM_LIST);
  EXPECT_EQ(self.name, "Components:");
  long children = 0;
  acc->get_accChildCount(&children);
  ASSERT_EQ(children, 3);
  struct Item {
    const char* name;
    long state;  // of CHECKED and UNAVAILABLE
  };
  const Item items[] = {{"Hello Program", STATE_SYSTEM_CHECKED | STATE_SYSTEM_UNAVAILABLE},
                        {"Documentation", STATE_SYSTEM_CHECKED},
                        {"Samples", 0}};
  for (long i = 0; i < 3; ++i) {
    Spoken item = speak(acc, i + 1);
    EXPECT_EQ(item.name, items[i].name);
    EXPECT_EQ(item.role, ROLE_SYSTEM_CHECKBUTTON) << items[i].name;
    EXPECT_EQ(item.state & (STATE_SYSTEM_CHECKED | STATE_SYSTEM_UNAVAILABLE), items[i].state) << items[i].name;
  }
  // Space on the selected item changes what the reader hears.
  PostMessageA(list, LB_SETCURSEL, 2, 0);
  PostMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
  ASSERT_TRUE(waitIdle(list, 5000));
  EXPECT_EQ(speak(acc, 3).state & STATE_SYSTEM_CHECKED, STATE_SYSTEM_CHECKED);
  EXPECT_EQ(speak(acc, 3).state & STATE_SYSTEM_SELECTED, STATE_SYSTEM_SELECTED);
  acc->Release();
}

// Buttons, check boxes, texts and edit fields, on every page and form, are named by their own
// text or, without one, by the label before them. (Wine's own objects for the standard
// controls give every one but the edit field the role of a client area and name no combo box,
// tree or progress bar by its label: those are the system's, checked here no further.)
TEST_F(AccessibilityTest, EveryStandardControlIsNamedByItsTextOrItsLabel) {
  int named = 0;
  for (HWND c : controlsOf(setup->pid())) {
    const std::string cls = windowClass(c), text = windowText(c);
    if (cls != "Button" && cls != "Static" && cls != "Edit") continue;
    if (cls == "Static" && text.empty()) continue;  // icons, rules and pictures
    if (windowClass(GetParent(c)) == "ComboBox") continue;  // the combo box's own field
    Spoken s = speakWindow(c);
    ASSERT_TRUE(s.found) << GetDlgCtrlID(c);
    if (cls == "Edit") {
      EXPECT_NE(s.name, "") << GetDlgCtrlID(c);
      EXPECT_EQ(s.role, ROLE_SYSTEM_TEXT) << GetDlgCtrlID(c);
    } else {
      EXPECT_EQ(s.name, withoutAccessMark(text)) << GetDlgCtrlID(c);
    }
    ++named;
  }
  EXPECT_GE(named, 80);
}

}  // namespace
}  // namespace tw::test
