// The wizard by keyboard and its close requests: Cancel, the close box, Alt+F4 and Escape all
// ask the cancel question; Tab follows the layout, Enter presses the default button, Alt with a
// marked letter presses its button; the licence and readme panes show their files' lines.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "forms/control_ids.h"
#include "wizard_fixture.h"

namespace tw::test {
namespace {

class WizardKeysTest : public WizardFixture {
 protected:
  // Starts a setup with the licence, the readme and both user fields on (both optional).
  void runAllPages(const std::string& licence = "Licence\r\n", const std::string& readme = "Readme\r\n") {
    run(script({"[General]", "Appname=Tool", "ShowLicense=1", "ShowReadme=1", "Dw01=1", "AskForStartmenu=0",
                "[Userdata]", "Show=1", "Name=1", "Company=1", "[Files]", "DefaultFolder=" + work / "dest"}),
        {{"//LICENSE", licence}, {"//README", readme}}, {});
  }
  bool waitChecked(int id) const {
    HWND button = wizard->control(id);
    return waitFor([&]() -> HWND {
      DWORD_PTR state = 0;
      SendMessageTimeoutA(button, BM_GETCHECK, 0, 0, SMTO_NORMAL, 5000, &state);
      return state == BST_CHECKED ? button : nullptr;
    }, kStartTimeout) != nullptr;
  }
  bool waitFocus(HWND control) const {
    return waitFor([&]() -> HWND { return wizard->focused() == control ? control : nullptr; }, kStartTimeout) != nullptr;
  }
  // Asks for the cancel question, answers No and checks the wizard is back where it was.
  void expectCancelQuestion(const std::function<void()>& request) const {
    std::string page = wizard->currentPage();
    request();
    HWND close = waitClose();
    ASSERT_TRUE(close) << page;
    EXPECT_TRUE(process->running());
    answerNo(close);
    ASSERT_TRUE(wizard->settle());
    EXPECT_EQ(wizard->currentPage(), page);
    EXPECT_TRUE(isVisible(wizard->window()));
    // The keyboard is back in the wizard.
    EXPECT_TRUE(IsChild(wizard->window(), wizard->focused())) << page;
  }
};

TEST_F(WizardKeysTest, CancelTheCloseBoxAltF4AndEscapeAllAskTheCancelQuestion) {
  runAllPages();
  ASSERT_TRUE(wizard->next("License"));
  // The licence pane has the keyboard, and it takes Escape itself.
  ASSERT_TRUE(waitFocus(wizard->control(IDC_LICENSE_MLIC)));
  expectCancelQuestion([&] { wizard->key(VK_ESCAPE); });
  EXPECT_TRUE(isVisible(wizard->page("License")));
  ASSERT_TRUE(wizard->next("Readme"));
  expectCancelQuestion([&] { click(wizard->control(IDC_WIZARD_BTNCANCEL)); });
  expectCancelQuestion([&] { sendSysCommand(wizard->window(), SC_CLOSE); });
  expectCancelQuestion([&] { wizard->altKey(VK_F4); });
  expectCancelQuestion([&] { wizard->key(VK_ESCAPE); });
  // Yes ends the setup.
  click(wizard->control(IDC_WIZARD_BTNCANCEL));
  HWND close = waitClose();
  ASSERT_TRUE(close);
  click(findControl(close, IDC_CLOSE_BTNYES));
  EXPECT_TRUE(process->waitForExit(kStartTimeout));
}

TEST_F(WizardKeysTest, TabFollowsTheLayoutFromThePageToTheButtons) {
  runAllPages();
  ASSERT_TRUE(wizard->next("License"));
  ASSERT_TRUE(wizard->next("Readme"));
  ASSERT_TRUE(wizard->next("Userinfo"));
  const std::vector<int> order = {IDC_USERINFO_EDTN, IDC_USERINFO_EDTC, IDC_WIZARD_BTNBACK, IDC_WIZARD_BTNNEXT,
                                  IDC_WIZARD_BTNCANCEL, IDC_USERINFO_EDTN};
  ASSERT_TRUE(waitFocus(wizard->control(order[0])));
  for (size_t i = 1; i < order.size(); ++i) {
    wizard->key(VK_TAB);
    EXPECT_TRUE(waitFocus(wizard->control(order[i]))) << "step " << i;
  }
}

TEST_F(WizardKeysTest, EnterPressesNextOnEveryPageAndInThePanesAndEdits) {
  runAllPages();
  // Welcome: nothing on the page takes the keyboard; the licence and readme panes and the
  // user fields have it on their pages.
  for (const char* page : {"License", "Readme", "Userinfo", "Destination", "Summary"}) {
    wizard->key(VK_RETURN);
    ASSERT_TRUE(wizard->waitPage(page)) << page;
  }
}

TEST_F(WizardKeysTest, AltWithTheMarkedLetterPressesTheButton) {
  run(script({"[General]", "Appname=Tool", "Dw01=1", "AskForStartmenu=0", "[Setuptypes]", "Typicial=&Typical",
              "[Files]", "CustomSupported=1", "DefaultFolder=" + work / "dest"}));
  wizard->altKey('N');
  ASSERT_TRUE(wizard->waitPage("Destination"));
  wizard->altKey('N');
  ASSERT_TRUE(wizard->waitPage("Setuptype"));
  // "C&ustom" picks the Custom type.
  wizard->altKey('U');
  ASSERT_TRUE(waitChecked(IDC_TYPE_RADCUSTOM));
  wizard->altKey('N');
  ASSERT_TRUE(wizard->waitPage("Customsetup"));
  // (On the Destination page "< &Back" and the language file's "&Browse..." share their letter.)
  wizard->altKey('B');
  ASSERT_TRUE(wizard->waitPage("Setuptype"));
  HWND close = nullptr;
  wizard->altKey('C');
  close = waitClose();
  ASSERT_TRUE(close);
  answerNo(close);
  // The script's "&Typical", then on to the end.
  wizard->altKey('T');
  ASSERT_TRUE(waitChecked(IDC_TYPE_RADTYPICAL));
  wizard->altKey('N');
  ASSERT_TRUE(wizard->waitPage("Summary"));
  wizard->altKey('N');
  ASSERT_TRUE(wizard->waitPage("Complete"));
  wizard->altKey('F');
  EXPECT_TRUE(process->waitForExit(kStartTimeout));
}

TEST_F(WizardKeysTest, ThePanesShowTheFilesLinesWhateverTheirLineEndsAndScroll) {
  std::string licence, expected;
  for (int i = 1; i <= 120; ++i) {
    licence += "Licence line " + std::to_string(i) + (i % 2 ? "\n" : "\r\n");
    expected += "Licence line " + std::to_string(i) + "\r\n";
  }
  runAllPages(licence, "one\ntwo\r\nthree\rfour");
  ASSERT_TRUE(wizard->next("License"));
  HWND lic = wizard->control(IDC_LICENSE_MLIC);
  EXPECT_EQ(windowText(lic), expected);
  DWORD_PTR lines = 0, first = 0;
  SendMessageTimeoutA(lic, EM_GETLINECOUNT, 0, 0, SMTO_NORMAL, 5000, &lines);
  EXPECT_EQ(lines, 121u);
  EXPECT_TRUE(GetWindowLongA(lic, GWL_STYLE) & WS_VSCROLL);
  // It is read from its start, nothing selected.
  SendMessageTimeoutA(lic, EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_NORMAL, 5000, &first);
  EXPECT_EQ(first, 0u);
  DWORD_PTR selection = 1;
  SendMessageTimeoutA(lic, EM_GETSEL, 0, 0, SMTO_NORMAL, 5000, &selection);
  EXPECT_EQ(selection, 0u);
  // Page Down in the pane moves its text.
  ASSERT_TRUE(waitFocus(lic));
  wizard->key(VK_NEXT);
  ASSERT_TRUE(waitFor([&]() -> HWND {
    SendMessageTimeoutA(lic, EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_NORMAL, 5000, &first);
    return first > 0 ? lic : nullptr;
  }, kStartTimeout));
  ASSERT_TRUE(wizard->next("Readme"));
  EXPECT_EQ(wizard->text(IDC_README_MREADME), "one\r\ntwo\r\nthree\r\nfour");
}

}  // namespace
}  // namespace tw::test
