// With a high-contrast theme on, the background, the wizard's picture and the background's labels
// paint in the system's colours instead of the script's gradient and colours. The runtime under
// test is a build that sees the theme on (high_contrast_probe.cpp): Wine cannot switch it on.
#include <gtest/gtest.h>

#include "forms/control_ids.h"
#include "hello_walk.h"
#include "setup_fixture.h"
#include "util/file_io.h"

namespace tw::test {
namespace {

uint32_t rgb(COLORREF c) { return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c); }

// Pixels of the screen's rectangle r (screen coordinates) in the colour.
int countColour(const RgbImage& screen, const RECT& r, uint32_t colour) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += screen.at(x, y) == colour;
  return n;
}

class HighContrastTest : public SetupFixture {
 protected:
  // examples/hello on the runtime that sees the theme on.
  std::unique_ptr<SetupProcess> startHello() {
    const std::string stage = hostPath(TW_HELLO_STAGE) + "\\";
    const std::string package = pkg + "Hello-setup.exe";
    SetupProcess twpack(hostPath(TW_TWPACK_EXE),
                        {"build", stage + "hello.mtw", "-o", package, "--stub", hostPath(TW_SETUP_HIGH_CONTRAST_PROBE)}, "");
    EXPECT_TRUE(twpack.waitForExit(60000));
    EXPECT_EQ(twpack.exitCode(), 0u);
    return start(package);
  }
};

TEST_F(HighContrastTest, TheBackgroundThePictureAndTheLabelsTakeTheSystemsColours) {
  auto p = startHello();
  HWND main = waitMain(*p);
  HWND wizard = waitWizard(*p);
  ASSERT_TRUE(main && wizard);
  ASSERT_TRUE(waitIdle(wizard, 10000));
  ASSERT_TRUE(waitIdle(main, 10000));
  const RECT screenRect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RgbImage screen = screenshotRect(screenRect);
  save(screen, "high-contrast-welcome.png");
  const uint32_t window = rgb(GetSysColor(COLOR_WINDOW)), text = rgb(GetSysColor(COLOR_WINDOWTEXT));

  // The background: one colour, the theme's, where the hello script has its blue gradient.
  RECT client;
  GetClientRect(main, &client);
  MapWindowPoints(main, nullptr, reinterpret_cast<POINT*>(&client), 2);
  RECT w = windowRect(wizard);
  const RECT belowWizard = {client.left, w.bottom + 4, client.right, client.bottom - atDisplayScale(80)};
  ASSERT_LT(belowWizard.top, belowWizard.bottom);
  const int area = (belowWizard.right - belowWizard.left) * (belowWizard.bottom - belowWizard.top);
  EXPECT_EQ(countColour(screen, belowWizard, window), area);

  // The wizard's picture: the theme's window colour, not the blue blend.
  RECT picture = windowRect(findControl(wizard, IDC_WIZARD_IMAGE));
  InflateRect(&picture, -2, -2);
  EXPECT_EQ(countColour(screen, picture, window), (picture.right - picture.left) * (picture.bottom - picture.top));

  // The title: the theme's text colour on the theme's window colour.
  RECT title = windowRect(findControl(main, IDC_MAIN_LBL));
  const int titleArea = (title.right - title.left) * (title.bottom - title.top);
  const int ink = countColour(screen, title, text), paper = countColour(screen, title, window);
  EXPECT_GT(ink, titleArea / 20);
  EXPECT_GT(paper, titleArea / 2);
  p->kill();
}

// Every page and the progress window in the theme's colours, for a look at their screenshots.
TEST_F(HighContrastTest, EveryPageAndTheProgressWindowCanBeWalked) {
  auto p = startHello();
  ASSERT_TRUE(waitWizard(*p));
  WalkChoices choices;
  choices.destination = work / "Hello";
  std::string shots = hostPath(TW_SCREENSHOT_DIR) + "\\";
  createFolderChain(shots);
  WalkResult walk = walkWizard(*p, choices, shots, "high-contrast");
  ASSERT_EQ(walk.error, "");
  EXPECT_TRUE(walk.ended);
  EXPECT_EQ(walk.pages.size(), 10u);
  EXPECT_NE(walk.progressScreenshot, "");
}

}  // namespace
}  // namespace tw::test
