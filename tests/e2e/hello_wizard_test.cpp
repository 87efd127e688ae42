// examples/hello, packed by twpack.exe, walked through every page of its wizard as a user would:
// each page shows the package's own texts, and a screenshot of each lands in the build tree.
#include <gtest/gtest.h>

#include <cstdio>

#include "forms/control_ids.h"
#include "hello_walk.h"
#include "setup_fixture.h"
#include "util/file_io.h"

namespace tw::test {
namespace {

// Puts a carriage return before each line feed that lacks one, so that a text file with either
// line ending can be compared with the text read from the wizard. Existing pairs stay as they are:
// "a\nb\r\n" becomes "a\r\nb\r\n". The test for index 0 keeps a leading line feed from looking at
// a character before the text.
std::string crlf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

class HelloWizardTest : public SetupFixture {};

// Packs the example first, checks the logo while the wizard waits on its first page, then lets
// walkWizard install it and compares what was recorded.
TEST_F(HelloWizardTest, EveryPageShowsThePackagesTextsAndPictures) {
  const std::string stage = hostPath(TW_HELLO_STAGE) + "\\";
  const std::string package = pkg + "Hello-setup.exe";
  SetupProcess twpack(hostPath(TW_TWPACK_EXE), {"build", stage + "hello.mtw", "-o", package, "--stub", runtimePath()}, "");
  ASSERT_TRUE(twpack.waitForExit(60000));
  ASSERT_EQ(twpack.exitCode(), 0u);

  auto setup = start(package);
  HWND main = waitMain(*setup);
  ASSERT_TRUE(main);
  ASSERT_TRUE(waitWizard(*setup));
  // The logo at its natural size, at the display's scale, in the background's corner.
  RECT logo = rectInParent(findControl(main, IDC_MAIN_IMGGIF));
  EXPECT_EQ(logo.left, atDisplayScale(10));
  EXPECT_EQ(logo.right - logo.left, atDisplayScale(160));
  EXPECT_EQ(logo.bottom - logo.top, atDisplayScale(48));

  WalkChoices choices;
  choices.destination = work / "Hello";
  std::string shots = hostPath(TW_SCREENSHOT_DIR) + "\\";
  createFolderChain(shots);
  WalkResult walk = walkWizard(*setup, choices, shots, "hello");
  // Printed before the assertion, so that a failed walk still shows which messages came up.
  for (const std::string& m : walk.messages) std::printf("message on the way: %s\n", m.c_str());
  ASSERT_EQ(walk.error, "");
  EXPECT_TRUE(walk.ended);

  std::vector<std::string> names;
  for (const WalkPage& p : walk.pages) {
    names.push_back(p.name);
    EXPECT_TRUE(fileExists(p.screenshot)) << p.screenshot;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Welcome", "License", "Readme", "Userinfo", "Destination", "Setuptype",
                                             "Customsetup", "Startmenu", "Summary", "Complete"}));
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
  EXPECT_EQ(walk.texts["Welcome"].rfind("Welcome to the Hello Setup program.", 0), 0u) << walk.texts["Welcome"];
  EXPECT_EQ(walk.texts["License"], crlf(readFile(stage + "license.txt")));
  EXPECT_EQ(walk.texts["Readme"], crlf(readFile(stage + "readme.txt")));
  // The label's caption; the name typed in is checked through the Summary text below.
  EXPECT_EQ(walk.texts["Userinfo"], "Name(*):");
  EXPECT_EQ(walk.texts["Destination"], choices.destination);
  EXPECT_EQ(walk.texts["Setuptype"], "Typical");
  EXPECT_EQ(walk.texts["Startmenu"], "Tidewright Hello");
  // Name and company are the defaults of WalkChoices. The comparison stops at the Components
  // heading, so the list under it is not checked.
  EXPECT_EQ(walk.texts["Summary"].rfind("Destination Path:\r\n " + choices.destination +
                                            "\r\n\r\nStart Menu group:\r\n Tidewright Hello\r\n\r\n"
                                            "User information:\r\n Name: Ann Example\r\n Company: Example Ltd\r\n"
                                            "\r\nComponents:",
                                        0),
            0u)
      << walk.texts["Summary"];
  EXPECT_EQ(walk.texts["Complete"], "Hello has been installed onto your computer successfully.");
  // Checked after the setup has ended, when its temporary entries must be gone.
  EXPECT_TRUE(tmpEntriesStartingWith("_mtwtmp.").empty());
}

}  // namespace
}  // namespace tw::test
