// The setup types, the component list and the disk-space figures through the real wizard: the
// Setuptype and Customsetup pages, the chosen components as the summary lists them, and the
// free-space question. The group's drives V: (5 GiB free) and W: (2 MiB free) are tmpfs that
// space_drives.sh mounts; Q: does not exist.
#include <gtest/gtest.h>

#include <algorithm>

#include "controls/check_list.h"
#include "forms/control_ids.h"
#include "setup_fixture.h"
#include "wizard_driver.h"

namespace tw::test {
namespace {

constexpr DWORD kWait = 10000;
constexpr uint64_t kBigDrive = 5ull << 30;
constexpr uint64_t kSmallDrive = 2ull << 20;

using Strings = std::vector<std::string>;

std::optional<uint64_t> freeBytes(const char* root) {
  ULARGE_INTEGER available, total, totalFree;
  UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
  BOOL ok = GetDiskFreeSpaceExA(root, &available, &total, &totalFree);
  SetErrorMode(previous);
  if (!ok) return std::nullopt;
  return available.QuadPart;
}

// A script with no destination page (the default folder names the drive) and no start-menu
// page; `files` joins the Files section, `sections` follow it.
Strings setupScript(const std::string& folder, bool customSupported, const Strings& files, const Strings& sections) {
  Strings lines = {"[General]", "Appname=Acme", "ShowDestination=0", "AskForStartmenu=0",
                   "[Setuptypes]", "Typicial=Standard", "TypicialDesc=The usual parts.", "Minimal=Compact",
                   "MinimalDesc=The least that runs.",
                   "[Files]", "DefaultFolder=" + folder, std::string("CustomSupported=") + (customSupported ? "1" : "0")};
  lines.insert(lines.end(), files.begin(), files.end());
  lines.insert(lines.end(), sections.begin(), sections.end());
  return lines;
}

// Every Groups/Required combination that matters: in Typical and Minimal but not pre-checked;
// in Typical and pre-checked; no Groups (pre-checked, in no type); required but in no type.
Strings fourComponents(const std::string& folder = "V:\\Acme", bool customSupported = true) {
  return setupScript(folder, customSupported, {"Components=4", "C1=Program", "C2=Docs", "C3=Extras", "C4=Core"},
                     {"[Program]", "Desc=The program itself.", "Size=300000", "Groups=110",
                      "[Docs]", "Desc=The manuals.", "Size=400000", "Groups=101",
                      "[Extras]", "Desc=Samples and more.", "Size=3000000",
                      "[Core]", "Desc=Always needed.", "Required=1", "Groups=000"});
}

// Extras alone is chosen (3 000 000 bytes unless said otherwise: more than the small drive).
Strings extrasOnly(const std::string& folder, const std::string& size = "3000000") {
  return setupScript(folder, true, {"Components=2", "C1=Extras", "C2=Docs"},
                     {"[Extras]", "Size=" + size, "Groups=111", "[Docs]", "Size=400000", "Groups=000"});
}

class ComponentsTest : public SetupFixture {
 protected:
  void run(const Strings& lines) {
    PackageSpec spec;
    spec.script = script(lines);
    process = start(buildAppendedPackage(pkg, spec));
    wizard = waitWizard(*process);
    ASSERT_TRUE(wizard);
    ASSERT_TRUE(waitIdle(wizard, kWait));
  }
  void TearDown() override {
    if (process) process->kill();
  }
  // A drive of the group with its free space; false when it is not there.
  static bool haveDrive(const char* root, uint64_t bytes) {
    std::optional<uint64_t> got = freeBytes(root);
    return got && *got == bytes;
  }

  HWND control(int id) { return findControl(wizard, id); }
  std::string text(int id) { return windowText(control(id)); }
  bool pageShown(int id) { return isVisible(GetParent(control(id))); }
  // Waits until the page that holds the control is the one shown.
  bool waitPage(int id) {
    return waitFor([&]() -> HWND { return pageShown(id) ? wizard : nullptr; }, kWait) != nullptr;
  }
  bool waitText(int id, const std::string& expected) {
    return waitFor([&]() -> HWND { return text(id) == expected ? wizard : nullptr; }, kWait) != nullptr;
  }
  // The setup's thread has finished what it was doing when the call was made.
  void settle() { ASSERT_TRUE(waitIdle(wizard, kWait)); }
  void next() { click(control(IDC_WIZARD_BTNNEXT)); }
  void back() { click(control(IDC_WIZARD_BTNBACK)); }

  CheckState state(int index) {
    DWORD_PTR v = 0;
    SendMessageTimeoutA(control(IDC_CUSTOM_LBCPS), LB_GETITEMDATA, static_cast<WPARAM>(index), 0, SMTO_ABORTIFHUNG,
                        kWait, &v);
    return v == 1 ? CheckState::Checked : v == 2 ? CheckState::Grayed : CheckState::Unchecked;
  }
  std::vector<CheckState> states() {
    std::vector<CheckState> s;
    for (int i = 0; i < 4; ++i) s.push_back(state(i));
    return s;
  }
  // A click on the box or on the caption of an item (the list shows every item from the top).
  void clickItem(int index, bool onBox) {
    HWND list = control(IDC_CUSTOM_LBCPS);
    int x = onBox ? 1 + 13 / 2 : 60;
    int y = index * kCheckListItemHeight + kCheckListItemHeight / 2;
    PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  // Space into the setup's message loop, for the control with the keyboard focus: the list,
  // since the last click went to it.
  void pressSpace() {
    WizardDriver driver(wizard);
    ASSERT_EQ(driver.focused(), control(IDC_CUSTOM_LBCPS));
    driver.key(VK_SPACE);
  }

  // Welcome -> Setuptype (the destination is passed over).
  void toSetuptype() {
    ASSERT_TRUE(waitPage(IDC_WELCOME_LABEL2));
    next();
    ASSERT_TRUE(waitPage(IDC_TYPE_RADCUSTOM));
    settle();
  }
  void toCustomsetup() {
    toSetuptype();
    click(control(IDC_TYPE_RADCUSTOM));
    ASSERT_TRUE(waitFor([&]() -> HWND {
      return SendMessageA(control(IDC_TYPE_RADCUSTOM), BM_GETCHECK, 0, 0) == BST_CHECKED ? wizard : nullptr;
    }, kWait));
    next();
    ASSERT_TRUE(waitPage(IDC_CUSTOM_LBCPS));
    settle();
  }
  // The components the summary lists, once it lists exactly these.
  bool waitSummary(const Strings& expected) {
    return waitFor([&]() -> HWND { return pageShown(IDC_SUMMARY_MSUM) && summary() == expected ? wizard : nullptr; },
                   kWait) != nullptr;
  }
  // The names under "Components:" in the summary; one entry "<none>" when there is no such line.
  Strings summary() {
    std::string all = text(IDC_SUMMARY_MSUM);
    Strings lines;
    size_t start = 0;
    while (start <= all.size()) {
      size_t end = all.find("\r\n", start);
      if (end == std::string::npos) end = all.size();
      lines.push_back(all.substr(start, end - start));
      start = end + 2;
    }
    auto heading = std::find(lines.begin(), lines.end(), "Components:");
    if (heading == lines.end()) return {"<none>"};
    Strings names;
    for (auto it = heading + 1; it != lines.end(); ++it) {
      if (it->size() > 1 && (*it)[0] == ' ') names.push_back(it->substr(1));
    }
    return names;
  }
  bool noMessageBox() { return waitForMessageBox(process->pid(), 0).window == nullptr; }

  std::unique_ptr<SetupProcess> process;
  HWND wizard = nullptr;
};

TEST_F(ComponentsTest, TheSetuptypePageOffersTheScriptsTypesAndCustom) {
  run(fourComponents());
  toSetuptype();
  EXPECT_EQ(text(IDC_TYPE_RADTYPICAL), "Standard");
  EXPECT_EQ(text(IDC_TYPE_LABEL30), "The usual parts.");
  EXPECT_EQ(text(IDC_TYPE_RADMINIMAL), "Compact");
  EXPECT_EQ(text(IDC_TYPE_LABEL31), "The least that runs.");
  EXPECT_EQ(text(IDC_TYPE_RADCUSTOM), "C&ustom");
  EXPECT_EQ(text(IDC_TYPE_LABEL32).rfind("For advanced users", 0), 0u);
  EXPECT_EQ(SendMessageA(control(IDC_TYPE_RADTYPICAL), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(control(IDC_TYPE_RADCUSTOM), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

struct TypeCase {
  const char* name;
  int radio;
  Strings chosen;
};

class ComponentsTypeTest : public ComponentsTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ComponentsTypeTest, TheTypeChoosesByGroups) {
  const TypeCase& c = GetParam();
  run(fourComponents());
  toSetuptype();
  click(control(c.radio));
  ASSERT_TRUE(waitFor([&]() -> HWND {
    return SendMessageA(control(c.radio), BM_GETCHECK, 0, 0) == BST_CHECKED ? wizard : nullptr;
  }, kWait));
  next();
  ASSERT_TRUE(waitSummary(c.chosen)) << ::testing::PrintToString(summary());
  EXPECT_TRUE(noMessageBox());
}

INSTANTIATE_TEST_SUITE_P(Types, ComponentsTypeTest,
                         ::testing::Values(TypeCase{"Typical", IDC_TYPE_RADTYPICAL, {"Program", "Docs"}},
                                           TypeCase{"Minimal", IDC_TYPE_RADMINIMAL, {"Program"}}),
                         [](const ::testing::TestParamInfo<TypeCase>& row) { return std::string(row.param.name); });

TEST_F(ComponentsTest, TheCustomListStartsFromGroupsAndRequiredAndKeepsRequiredItemsGreyed) {
  if (!haveDrive("V:\\", kBigDrive)) GTEST_SKIP() << "V: is not the 5 GiB drive of space_drives.sh";
  run(fourComponents());
  toCustomsetup();
  EXPECT_EQ(states(), (std::vector<CheckState>{CheckState::Unchecked, CheckState::Checked, CheckState::Checked,
                                               CheckState::Grayed}));
  EXPECT_EQ(text(IDC_CUSTOM_LBLDESC), "Click on a component to see its description.");
  // Docs + Extras + Core: 3 400 000 bytes.
  EXPECT_EQ(text(IDC_CUSTOM_LBLSPNE), "3 MB");
  EXPECT_EQ(text(IDC_CUSTOM_LBLSPAV), "> 2 GB");
  save(screenshot(wizard), "components-custom.png");
  // A click on the greyed box: its description shows, and it stays greyed.
  clickItem(3, true);
  ASSERT_TRUE(waitText(IDC_CUSTOM_LBLDESC, "Always needed."));
  settle();
  EXPECT_EQ(state(3), CheckState::Grayed);
  // Space on it likewise. The click on a caption that follows shows when both are done: the
  // setup handles posted input in order.
  pressSpace();
  clickItem(0, false);
  ASSERT_TRUE(waitText(IDC_CUSTOM_LBLDESC, "The program itself."));
  settle();
  EXPECT_EQ(state(3), CheckState::Grayed);
  EXPECT_EQ(text(IDC_CUSTOM_LBLSPNE), "3 MB");
  // A click on a caption selects only; a click on a box toggles.
  EXPECT_EQ(state(0), CheckState::Unchecked);
  clickItem(2, true);
  ASSERT_TRUE(waitText(IDC_CUSTOM_LBLSPNE, "< 1 MB"));  // Docs and Core: 400 000 bytes
  EXPECT_EQ(state(2), CheckState::Unchecked);
  EXPECT_EQ(text(IDC_CUSTOM_LBLDESC), "Samples and more.");
  // The keyboard: Space toggles the selected item.
  pressSpace();
  ASSERT_TRUE(waitText(IDC_CUSTOM_LBLSPNE, "3 MB"));
  EXPECT_EQ(state(2), CheckState::Checked);
  next();
  ASSERT_TRUE(waitSummary({"Docs", "Extras", "Core"})) << ::testing::PrintToString(summary());
  EXPECT_TRUE(noMessageBox());
}

struct SizeCase {
  const char* name;
  std::string sizeA, sizeB;
  std::vector<int> uncheck;  // boxes clicked, in order
  const char* figure;
};

class ComponentsSizeTest : public ComponentsTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ComponentsSizeTest, TheNeededFigureFollowsTheChecks) {
  const SizeCase& c = GetParam();
  // Only Program and Docs are chosen at the start here.
  run(setupScript("V:\\Acme", true, {"Components=2", "C1=Program", "C2=Docs"},
                  {"[Program]", "Size=" + c.sizeA, "Groups=111", "[Docs]", "Size=" + c.sizeB, "Groups=111"}));
  toCustomsetup();
  for (int item : c.uncheck) {
    clickItem(item, true);
    ASSERT_TRUE(waitFor([&]() -> HWND { return state(item) == CheckState::Unchecked ? wizard : nullptr; }, kWait));
  }
  settle();
  EXPECT_EQ(text(IDC_CUSTOM_LBLSPNE), c.figure);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ComponentsSizeTest,
                         ::testing::Values(SizeCase{"BelowOneMegabyte", "300000", "400000", {}, "< 1 MB"},
                                           SizeCase{"NothingChecked", "300000", "400000", {0, 1}, "0 MB"},
                                           SizeCase{"ThreeMillion", "3000000", "0", {}, "2 MB"},
                                           SizeCase{"NotANumberCountsAsZero", "many", "3000000", {1}, "< 1 MB"}),
                         [](const ::testing::TestParamInfo<SizeCase>& row) { return std::string(row.param.name); });

TEST_F(ComponentsTest, NoComponentChosenKeepsTheCustomPage) {
  // Components = 0: nothing can be chosen, so Next never leaves the page.
  run(setupScript("V:\\Acme", true, {"Components=0"}, {}));
  toCustomsetup();
  EXPECT_EQ(SendMessageA(control(IDC_CUSTOM_LBCPS), LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(text(IDC_CUSTOM_LBLSPNE), "0 MB");
  for (int attempt = 0; attempt < 2; ++attempt) {
    next();
    MessageBoxInfo box = waitForMessageBox(process->pid(), kWait);
    ASSERT_TRUE(box.window);
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.text, "No components have been selected. You must select a component to proceed with Setup.");
    EXPECT_TRUE(box.hasIcon);
    EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
    answerMessageBox(box, IDOK);
    ASSERT_TRUE(waitFor([&]() -> HWND { return IsWindow(box.window) ? nullptr : wizard; }, kWait));
    settle();
    EXPECT_TRUE(pageShown(IDC_CUSTOM_LBCPS));
    EXPECT_FALSE(pageShown(IDC_SUMMARY_MSUM));
  }
}

TEST_F(ComponentsTest, TypicalWithoutMembersChoosesNothingWithoutAMessage) {
  run(setupScript("V:\\Acme", true, {"Components=2", "C1=A", "C2=B"}, {"[A]", "Groups=011", "[B]", "Groups=0"}));
  toSetuptype();
  next();
  ASSERT_TRUE(waitSummary({}));
  EXPECT_TRUE(noMessageBox());
}

TEST_F(ComponentsTest, WithoutSetupTypesEveryComponentIsChosen) {
  run(fourComponents("V:\\Acme", false));
  ASSERT_TRUE(waitPage(IDC_WELCOME_LABEL2));
  next();
  // Setuptype and Customsetup are passed over.
  ASSERT_TRUE(waitSummary({"Program", "Docs", "Extras", "Core"})) << ::testing::PrintToString(summary());
  EXPECT_TRUE(noMessageBox());
}

TEST_F(ComponentsTest, BackSwitchingToCustomAndUncheckingChangesTheChoice) {
  run(fourComponents());
  toSetuptype();
  next();
  ASSERT_TRUE(waitSummary({"Program", "Docs"}));
  back();
  ASSERT_TRUE(waitPage(IDC_TYPE_RADCUSTOM));
  settle();
  click(control(IDC_TYPE_RADCUSTOM));
  ASSERT_TRUE(waitFor([&]() -> HWND {
    return SendMessageA(control(IDC_TYPE_RADCUSTOM), BM_GETCHECK, 0, 0) == BST_CHECKED ? wizard : nullptr;
  }, kWait));
  next();
  ASSERT_TRUE(waitPage(IDC_CUSTOM_LBCPS));
  settle();
  clickItem(1, true);  // Docs off
  ASSERT_TRUE(waitFor([&]() -> HWND { return state(1) == CheckState::Unchecked ? wizard : nullptr; }, kWait));
  next();
  ASSERT_TRUE(waitSummary({"Extras", "Core"})) << ::testing::PrintToString(summary());
  // And back to Typical once more.
  back();
  ASSERT_TRUE(waitPage(IDC_CUSTOM_LBCPS));
  back();
  ASSERT_TRUE(waitPage(IDC_TYPE_RADCUSTOM));
  settle();
  click(control(IDC_TYPE_RADTYPICAL));
  ASSERT_TRUE(waitFor([&]() -> HWND {
    return SendMessageA(control(IDC_TYPE_RADTYPICAL), BM_GETCHECK, 0, 0) == BST_CHECKED ? wizard : nullptr;
  }, kWait));
  next();
  ASSERT_TRUE(waitSummary({"Program", "Docs"})) << ::testing::PrintToString(summary());
}

struct FreeSpaceCase {
  const char* name;
  const char* folder;
  const char* root;        // the drive the case needs; nullptr: one that does not exist
  uint64_t driveBytes;
  const char* figure;
};

class ComponentsFreeSpaceTest : public ComponentsTest, public ::testing::WithParamInterface<FreeSpaceCase> {};

TEST_P(ComponentsFreeSpaceTest, EnoughOrUnknownFreeSpaceAsksNothing) {
  const FreeSpaceCase& c = GetParam();
  if (c.root && !haveDrive(c.root, c.driveBytes)) GTEST_SKIP() << c.root << " is not the drive of space_drives.sh";
  if (!c.root && freeBytes("Q:\\")) GTEST_SKIP() << "Q: exists here";
  // 2 000 000 000 bytes: more than the small drive, less than the big one.
  run(extrasOnly(c.folder, c.root && c.driveBytes == kBigDrive ? "2000000000" : "3000000"));
  toCustomsetup();
  EXPECT_EQ(text(IDC_CUSTOM_LBLSPAV), c.figure);
  next();
  ASSERT_TRUE(waitSummary({"Extras"})) << ::testing::PrintToString(summary());
  EXPECT_TRUE(noMessageBox());
}

INSTANTIATE_TEST_SUITE_P(Drives, ComponentsFreeSpaceTest,
                         ::testing::Values(FreeSpaceCase{"FiveGigabytes", "V:\\Acme", "V:\\", kBigDrive, "> 2 GB"},
                                           FreeSpaceCase{"NoSuchDrive", "Q:\\Acme", nullptr, 0, "0 MB"}),
                         [](const ::testing::TestParamInfo<FreeSpaceCase>& row) { return std::string(row.param.name); });

class ComponentsLowSpaceTest : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    if (!haveDrive("W:\\", kSmallDrive)) GTEST_SKIP() << "W: is not the 2 MiB drive of space_drives.sh";
  }
  MessageBoxInfo question() {
    run(extrasOnly("W:\\Acme"));
    if (HasFatalFailure()) return {};
    toCustomsetup();
    EXPECT_EQ(text(IDC_CUSTOM_LBLSPAV), "2 MB");
    EXPECT_EQ(text(IDC_CUSTOM_LBLSPNE), "2 MB");
    next();
    MessageBoxInfo box = waitForMessageBox(process->pid(), kWait);
    EXPECT_TRUE(box.window);
    if (!box.window) return box;
    EXPECT_EQ(box.title, "Warning");
    EXPECT_EQ(box.text.rfind("Setup has detected that there is not enough disk space available.\r\n\r\n", 0), 0u)
        << box.text;
    EXPECT_TRUE(box.hasIcon);
    EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
    // No is the default button.
    auto buttonType = [&](int id) { return GetWindowLongA(GetDlgItem(box.window, id), GWL_STYLE) & BS_TYPEMASK; };
    EXPECT_EQ(buttonType(IDNO), BS_DEFPUSHBUTTON);
    EXPECT_EQ(buttonType(IDYES), BS_PUSHBUTTON);
    return box;
  }
};

TEST_F(ComponentsLowSpaceTest, YesGoesOnToTheSummary) {
  MessageBoxInfo box = question();
  if (!box.window) return;
  answerMessageBox(box, IDYES);
  ASSERT_TRUE(waitSummary({"Extras"})) << ::testing::PrintToString(summary());
  EXPECT_TRUE(process->running());
}

TEST_F(ComponentsLowSpaceTest, NoEndsTheSetupAndRemovesItsFolder) {
  MessageBoxInfo box = question();
  if (!box.window) return;
  ASSERT_EQ(tmpEntriesStartingWith("_mtwtmp.").size(), 1u);
  answerMessageBox(box, IDNO);
  ASSERT_TRUE(process->waitForExit(kStartTimeout));
  EXPECT_TRUE(tmpEntriesStartingWith("_mtwtmp.").empty());
}

}  // namespace
}  // namespace tw::test
