// The main window and the setup start through the real windows: placement, the title labels
// and the logo, the gradient, the cancel confirmation and the about box.
#include <gtest/gtest.h>

#include <algorithm>

#include "controls/new_gauge.h"
#include "forms/control_ids.h"
#include "setup_fixture.h"

namespace tw::test {
namespace {

// Each test calls run() first, which fills process, wizard and main; the tests then work on these
// handles.
class MainWindowTest : public SetupFixture {
 protected:
  // Starts a package of the script and waits for the wizard.
  void run(const std::string& scriptText, const std::vector<std::string>& args = {},
           const std::map<std::string, std::string>& entries = {}) {
    PackageSpec spec;
    spec.script = scriptText;
    spec.entries = entries;
    process = start(buildAppendedPackage(pkg, spec), args);
    wizard = waitWizard(*process);
    ASSERT_TRUE(wizard);
    main = waitMain(*process);
    ASSERT_TRUE(main);
    // The windows exist by now but may still be busy starting up; the tests read places and texts
    // right after run(), so they wait for the message queue to settle.
    ASSERT_TRUE(waitIdle(main, 5000));
  }
  // Runs after a failed assertion too, so the setup is ended in either case and the tests here
  // need no kill() of their own. process is still null if the start didn't get that far.
  void TearDown() override {
    if (process) process->kill();
  }

  std::unique_ptr<SetupProcess> process;
  HWND wizard = nullptr;
  HWND main = nullptr;
};

// Both are measured in the test's own process and stand above the table of placement cases, which
// computes its expected sizes from them.
const int kScreenW = GetSystemMetrics(SM_CXSCREEN);
const int kScreenH = GetSystemMetrics(SM_CYSCREEN);

// When zoomed is set, expected is not read and may stay empty. An expected left below -32768 asks
// for a looser check of the left edge.
struct PlacementCase {
  const char* name;
  const char* show;
  const char* showCaption;
  bool debug;
  RECT expected;  // right and bottom as width and height
  bool caption;
  bool zoomed;
};

class PlacementTest : public MainWindowTest, public ::testing::WithParamInterface<PlacementCase> {};

// Starts the setup once for each combination and checks caption style, title and rectangle. The
// wizard must be visible each time, even when the background is off the screen.
TEST_P(PlacementTest, ShowShowCaptionAndDebugPlaceTheBackground) {
  const PlacementCase& c = GetParam();
  run(script({"[Background]", "Caption=Acme", std::string("Show=") + c.show,
              std::string("ShowCaption=") + c.showCaption}),
      c.debug ? std::vector<std::string>{"/debug"} : std::vector<std::string>{});
  RECT r = windowRect(main);
  LONG style = GetWindowLongA(main, GWL_STYLE);
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Comparing with the whole mask keeps
  // a window with just a border from counting as one with a caption.
  EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, c.caption);
  EXPECT_EQ(windowText(main), c.debug ? "Acme [DEBUG]" : "Acme");
  if (c.zoomed) {
    // Without a window manager Wine does not keep the maximized state; the window covers the
    // screen either way.
    EXPECT_LE(r.left, 0);
    EXPECT_LE(r.top, 0);
    EXPECT_GE(r.right - r.left, kScreenW);
    EXPECT_GE(r.bottom - r.top, kScreenH);
  } else if (c.expected.left < -32768) {
    // Wine keeps coordinates within 16 bits: far off to the left, wholly off the screen.
    EXPECT_LE(r.left, -32768);
    EXPECT_LE(r.right, 0);
  } else {
    EXPECT_EQ(r.left, c.expected.left);
  }
  // Only the left edge is treated loosely for the window off the screen; its top and size still
  // have to match exactly.
  if (!c.zoomed) {
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right - r.left, c.expected.right);
    EXPECT_EQ(r.bottom - r.top, c.expected.bottom);
  }
  EXPECT_TRUE(isVisible(wizard));
}

// In the case without a caption the window reaches 4 pixels past each screen edge, hence -4 for
// the corner and +8 for the size. With /debug the hidden window moves from -65000 to 0, and
// ShowCaption=0 has no effect. The names become part of the test names, so they must be unique and
// contain no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Background, PlacementTest,
    ::testing::Values(
        PlacementCase{"HiddenOffScreen", "0", "1", false, {-65000, 0, kScreenW + 1, kScreenH}, true, false},
        PlacementCase{"HiddenDebugAtLeftEdge", "0", "1", true, {0, 0, kScreenW + 1, kScreenH}, true, false},
        PlacementCase{"ShownMaximized", "1", "1", false, {}, true, true},
        PlacementCase{"ShownWithoutCaption", "1", "0", false, {-4, -4, kScreenW + 8, kScreenH + 8}, false, false},
        PlacementCase{"ShownWithoutCaptionDebugKeepsIt", "1", "0", true, {}, true, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(MainWindowTest, WithoutLogoTheTitlesStartTenPixelsInAndSizeSixteenPutsTheSubtitle34Below) {
  run(script({"[Background]", "Show=1", "lbl=Title", "lblFontSize=16", "lbl2=Subtitle", "lblCr=Bottom"}));
  HWND lbl = findControl(main, IDC_MAIN_LBL), lbl2 = findControl(main, IDC_MAIN_LBL2);
  EXPECT_EQ(windowText(lbl), "Title");
  EXPECT_EQ(rectInParent(lbl).left, 10);
  EXPECT_EQ(rectInParent(lbl2).left, 10);
  // Only the distance between the two labels is fixed here, so the test doesn't depend on where
  // the title itself starts from the top.
  EXPECT_EQ(rectInParent(lbl2).top - rectInParent(lbl).top, 34);
  // The bottom line: 60 pixels above the window's bottom edge, level with the title.
  HWND cr = findControl(main, IDC_MAIN_LBLCR);
  RECT w = windowRect(main), c = rectInParent(cr);
  // The outer window height counts, caption included, and not the client height: a window 768 high
  // with a label 16 high puts the label's top at 768 - 16 - 60 = 692.
  EXPECT_EQ(c.top, (w.bottom - w.top) - (c.bottom - c.top) - 60);
  EXPECT_EQ(c.left, 10);
}

// The GIF goes into the package under the entry name //BACKLOGO, while the script's logo line
// carries a file name.
TEST_F(MainWindowTest, ALogoShowsAtItsNaturalSizeAndMovesTheTitles) {
  run(script({"[Background]", "Show=1", "lbl=Title", "lbl2=Sub", "logo=logo.gif"}), {},
      {{"//BACKLOGO", makeGif(48, 32)}});
  HWND gif = findControl(main, IDC_MAIN_IMGGIF);
  RECT g = rectInParent(gif);
  EXPECT_EQ(g.left, 10);
  EXPECT_EQ(g.top, 10);
  EXPECT_EQ(g.right - g.left, 48);
  EXPECT_EQ(g.bottom - g.top, 32);
  // The titles begin where the logo ends: its left edge at 10 plus its width of 48.
  EXPECT_EQ(rectInParent(findControl(main, IDC_MAIN_LBL)).left, 58);
  EXPECT_EQ(rectInParent(findControl(main, IDC_MAIN_LBL2)).left, 58);
  // The first frame is drawn: the frame colour at the picture's corner (the screen may take a
  // moment to show what was painted).
  RgbImage shot = screenshot(gif);
  // Takes new pictures for up to three seconds until the corner has its colour. An empty picture
  // ends the loop at once, because at(0, 0) must not be asked of it; the assertion below then
  // reports it.
  for (DWORD begin = GetTickCount(); GetTickCount() - begin < 3000 && shot.width > 0 && shot.at(0, 0) != 0xC02020u;) {
    Sleep(50);
    shot = screenshot(gif);
  }
  ASSERT_GT(shot.width, 0);
  EXPECT_EQ(shot.at(0, 0), 0xC02020u);
  // The middle of the 48 x 32 picture has another colour than its frame, so a box filled with the
  // frame colour would not pass.
  EXPECT_EQ(shot.at(24, 16), 0xFFFF00u);
}

// All three colours are 16777215, which is white, so the gradient vanishes and any dark pixel in
// the label belongs to the text.
TEST_F(MainWindowTest, LblCrPosTwoCentresTheBottomLineInTheWindowWidthLessTwenty) {
  run(script({"[Background]", "Show=1", "ShowCaption=0", "Color1=16777215", "Color2=16777215", "Color3=16777215",
              "lblCr=Centred bottom line", "LblCrPos=2"}));
  HWND cr = findControl(main, IDC_MAIN_LBLCR);
  RECT w = windowRect(main), c = rectInParent(cr);
  EXPECT_EQ(c.left, 10);
  EXPECT_EQ(c.right - c.left, (w.right - w.left) - 20);
  // The text's dark pixels lie evenly around the middle of the label (the screen may take a
  // moment to show what was painted, more so on a busy machine).
  RgbImage shot;
  int first = -1, last = -1;
  // first stays -1 until a picture shows a dark pixel, and that ends the loop. The pause sits in
  // the loop's step, so it also follows the successful picture.
  for (DWORD begin = GetTickCount(); first < 0 && GetTickCount() - begin < 5000; Sleep(50)) {
    shot = screenshot(cr);
    // Columns run in the outer loop from left to right, so first ends up as the leftmost dark
    // column and last as the rightmost.
    for (int x = 0; x < shot.width; ++x) {
      for (int y = 0; y < shot.height; ++y) {
        if ((shot.at(x, y) & 0xFF) < 0x80) {
          if (first < 0) first = x;
          last = x;
        }
      }
    }
  }
  ASSERT_GE(first, 0);
  // For a label 1004 wide the middle is 502; text from column 430 to 573 has its middle at 501,
  // which is within the 3 pixels allowed for uneven letter edges.
  EXPECT_NEAR((first + last) / 2, shot.width / 2, 3);
}

// The script's colours have red in the lowest byte, as a COLORREF does: 255 is red, 65280 green
// and 16711680 blue. The upper half must run from red to green and the lower half from green to
// blue.
TEST_F(MainWindowTest, TheGradientIsDrawnInTwoHalvesOfOnePixelBands) {
  run(script({"[Background]", "Show=1", "ShowCaption=0", "Color1=255", "Color2=65280", "Color3=16711680"}));
  save(screenshot(main), "background-welcome.png");
  POINT o = {0, 0};
  ClientToScreen(main, &o);
  RECT client;
  GetClientRect(main, &client);
  int h = client.bottom;
  // The window is larger than the screen without its caption, so its client area is cut to what a
  // screenshot can show.
  RECT visible = {std::max<LONG>(o.x, 0), std::max<LONG>(o.y, 0), std::min<LONG>(o.x + client.right, kScreenW),
                  std::min<LONG>(o.y + h, kScreenH)};
  RgbImage shot;
  // Turns a client row into a row of the picture: with the client area starting at -4 and the
  // picture at 0, client row 4 is picture row 0. shot is captured by reference, so each new
  // picture is the one read.
  auto pixel = [&](int x, int y) { return shot.at(x, y + o.y - visible.top); };  // y in client rows
  // Dividing by steps - 1 makes the last band reach the end colour exactly. With 384 bands from
  // 255 to 0, band 100 gives 255 - 66 = 189 in whole numbers and band 383 gives 0. There must be
  // at least two bands.
  auto blend = [](int a, int b, int step, int steps) { return a + (b - a) * step / (steps - 1); };
  // With an odd height the extra row goes to the lower half: 769 rows split into 384 and 385.
  int upper = h / 2, lower = h - upper;
  int firstRow = visible.top - o.y, lastRow = visible.bottom - o.y - 1;
  // The screen may take a moment to show what was painted, more so on a busy machine.
  int mismatches = -1;
  // The count starts at -1 so that the first round runs, and it is reset for each picture; only
  // the last picture decides the result.
  for (DWORD begin = GetTickCount(); mismatches != 0 && GetTickCount() - begin < 5000; Sleep(50)) {
    shot = screenshotRect(visible);
    mismatches = 0;
    // Looks at every seventh row from row 120 down, or from the first visible row if that lies
    // lower.
    for (int y = std::max(firstRow, 120); y <= lastRow; y += 7) {
      int r, g, b;
      if (y < upper) {
        r = blend(255, 0, y, upper);
        g = blend(0, 255, y, upper);
        b = 0;
      } else {
        r = 0;
        g = blend(255, 0, y - upper, lower);
        b = blend(0, 255, y - upper, lower);
      }
      // Pictures hold red in the high byte, the reverse of the script's order, so the channels are
      // put together by hand here.
      uint32_t want = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
      // Every band spans the full width: the left and the right edge agree.
      if (pixel(2, y) != want || pixel(shot.width - 3, y) != want) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The lower half starts at this row with blend(255, 0, 0, lower) = 255, so the seam is pure
  // green.
  EXPECT_EQ(pixel(2, upper), 0x00FF00u);
}

// Declines the confirmation twice in the same run, by the No button and by Enter. The second round
// can only begin if the first left the wizard enabled.
TEST_F(MainWindowTest, CancelThenNoOrEnterReturnsToTheWizard) {
  run(script({"[General]", "Appname=X"}));
  for (bool useEnter : {false, true}) {
    click(findControl(wizard, IDC_WIZARD_BTNCANCEL));
    HWND close = waitFor([&] { return findWindowWithControl(process->pid(), IDC_CLOSE_BTNNO); }, kStartTimeout);
    ASSERT_TRUE(close);
    EXPECT_EQ(windowText(findControl(close, IDC_CLOSE_BTNYES)), "Yes");
    EXPECT_EQ(windowText(findControl(close, IDC_CLOSE_BTNNO)), "No");
    // The confirmation is modal: the wizard takes no input until it is answered.
    EXPECT_FALSE(isEnabled(wizard));
    if (useEnter) {
      // A real key press, sent to the control that has the keyboard.
      HWND focused = waitFor([&]() -> HWND {
        GUITHREADINFO gti = {};
        gti.cbSize = sizeof gti;
        // Focus belongs to the thread that owns the window, so GetFocus in the test's process
        // would not see it. The call also needs cbSize filled in beforehand.
        GetGUIThreadInfo(GetWindowThreadProcessId(close, nullptr), &gti);
        // Right after the form appears the focus may still be elsewhere, so only a control inside
        // the form ends the wait.
        return gti.hwndFocus && IsChild(close, gti.hwndFocus) ? gti.hwndFocus : nullptr;
      }, kStartTimeout);
      ASSERT_TRUE(focused);
      // Posted and not sent, so the key passes through the setup's message loop, where a dialog's
      // keyboard handling takes place.
      PostMessageA(focused, WM_KEYDOWN, VK_RETURN, 0);
      PostMessageA(focused, WM_KEYUP, VK_RETURN, 0);
    } else {
      click(findControl(close, IDC_CLOSE_BTNNO));
    }
    // waitFor takes null as "not yet", so the lambda is turned round: it gives the handle once the
    // form is no longer visible.
    ASSERT_TRUE(waitFor([&]() -> HWND { return isVisible(close) ? nullptr : close; }, kStartTimeout));
    EXPECT_TRUE(process->running());
    EXPECT_TRUE(isVisible(wizard));
    EXPECT_TRUE(isEnabled(wizard));
  }
}

TEST_F(MainWindowTest, AClickOnTheBackgroundOrItsTitleGivesTheWizardTheFocus) {
  run(script({"[Background]", "Show=1", "ShowCaption=0", "lbl=A title to click"}));
  RECT title = windowRect(findControl(main, IDC_MAIN_LBL));
  // A spot near the left edge at half the screen's height, meant to be free of labels; the last
  // check of the loop confirms that main itself is there.
  POINT free = {20, kScreenH / 2};
  for (POINT p : {free, POINT{(title.left + title.right) / 2, (title.top + title.bottom) / 2}}) {
    // Something else takes the focus first: the about box, then closed by its button.
    sendSysCommand(main, IDM_MAIN_ABOUT);
    HWND about = waitFor([&] { return findWindowWithControl(process->pid(), IDC_ABOUT_BTNOK); }, kStartTimeout);
    ASSERT_TRUE(about);
    click(findControl(about, IDC_ABOUT_BTNOK));
    ASSERT_TRUE(waitFor([&]() -> HWND { return isVisible(about) ? nullptr : about; }, kStartTimeout));
    clickAt(p);
    // The activation follows the click with some delay, so it is awaited for up to three seconds
    // and not read once.
    EXPECT_TRUE(waitFor([&]() -> HWND { return GetForegroundWindow() == wizard ? wizard : nullptr; }, 3000))
        << p.x << "," << p.y;
    // The click went to the background, not through it.
    EXPECT_EQ(WindowFromPoint(p), p.x == free.x ? main : findControl(main, IDC_MAIN_LBL));
  }
}

TEST_F(MainWindowTest, TheAboutBoxShowsTheVersionAndGivesTheFocusBackToTheWizard) {
  run(script({"[Background]", "Show=1"}));
  // The about box is opened by a system command to the main window, so no menu has to be opened on
  // the screen.
  sendSysCommand(main, IDM_MAIN_ABOUT);
  HWND about = waitFor([&] { return findWindowWithControl(process->pid(), IDC_ABOUT_LVER); }, kStartTimeout);
  ASSERT_TRUE(about);
  EXPECT_EQ(windowText(about), "Info");
  EXPECT_EQ(windowText(findControl(about, IDC_ABOUT_LVER)), "Version 2.41.639.0");
  EXPECT_EQ(windowText(findControl(about, IDC_ABOUT_LABEL1)), "Marlowen Tidewright");
  EXPECT_EQ(windowText(findControl(about, IDC_ABOUT_BTNOK)), "OK");
  click(findControl(about, IDC_ABOUT_BTNOK));
  ASSERT_TRUE(waitFor([&]() -> HWND { return isVisible(about) ? nullptr : about; }, kStartTimeout));
  // Closing the box must hand the foreground to the wizard and not to the main window that
  // received the command.
  EXPECT_TRUE(waitFor([&]() -> HWND { return GetForegroundWindow() == wizard ? wizard : nullptr; }, 3000));
}

TEST_F(MainWindowTest, EveryFormCarriesItsTextsFromTheLanguageTable) {
  run(script({"[General]", "Appname=X"}));
  struct Expect {
    int id;
    const char* text;
  };
  const Expect wizardTexts[] = {{IDC_WIZARD_BTNBACK, "< &Back"},   {IDC_WIZARD_BTNNEXT, "&Next >"},
                                {IDC_WIZARD_BTNCANCEL, "&Cancel"}, {IDC_LICENSE_LABEL23, "License Agreement"},
                                {IDC_DEST_BTNDESTFOLDER, "&Browse..."}, {IDC_SM_CHKNO, "Do not create any icons."},
                                {IDC_COMPLETE_CHREADME, "Open Readme File"}};
  // Hidden pages and forms are there with their texts too.
  ASSERT_TRUE(waitForms(*process));
  for (const Expect& e : wizardTexts) EXPECT_EQ(windowText(findControl(wizard, e.id)), e.text) << e.id;
  EXPECT_EQ(windowText(wizard), "Setup");
  // The setup stands on its first page here, so there is nothing to go back to.
  EXPECT_FALSE(isEnabled(findControl(wizard, IDC_WIZARD_BTNBACK)));
  // Each form is recognised by one of its controls. A window with none of the three is passed
  // over, so a missing form makes no check fail here; waitForms above is what requires them.
  for (HWND w : topLevelWindows(process->pid(), false)) {
    if (HWND b = findControl(w, IDC_EXISTS_BTNSKIPALL)) {
      EXPECT_EQ(windowText(b), "Skip A&ll");
      EXPECT_EQ(windowText(w), "File Exists");
    }
    if (HWND b = findControl(w, IDC_SELDIR_BTNOK)) {
      EXPECT_EQ(windowText(b), "&OK");
    }
    if (HWND b = findControl(w, IDC_PROGRESS_BTNCNC)) {
      EXPECT_EQ(windowText(b), "&Cancel");
      HWND prg = findControl(w, IDC_PROGRESS_PRG);
      // The class name shows that the progress bar is the setup's own gauge control and not the
      // system's.
      EXPECT_EQ(windowClass(prg), "TNewGauge");
      RECT r = rectInParent(prg);
      EXPECT_EQ(r.right - r.left, 360);
      EXPECT_EQ(r.bottom - r.top, 26);
    }
  }
}

}  // namespace
}  // namespace tw::test
