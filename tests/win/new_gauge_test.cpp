// TNewGauge rendered off screen through WM_PRINTCLIENT, and its values and repaints.
#include <gtest/gtest.h>

#include <string>

#include "controls/high_contrast.h"
#include "controls/new_gauge.h"
#include "png_writer.h"
#include "test_package.h"
#include "util/file_io.h"

namespace tw {
namespace {

// A COLORREF is 0x00BBGGRR, so this is half blue with no red or green.
constexpr COLORREF kNavy = 0x800000;
constexpr COLORREF kWhite = 0xFFFFFF;

// Each case gets a new gauge below the suite's shared parent, so values set by one case do not
// reach the next. Cases set values through the control's functions, then look at its state, its
// paint count or a rendered picture.
class NewGaugeTest : public ::testing::Test {
 protected:
  // One visible parent for the suite: showing and hiding a window under Wine without a window
  // manager costs seconds.
  static void SetUpTestSuite() {
    HINSTANCE inst = GetModuleHandleA(nullptr);
    registerNewGaugeClass(inst);
    parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 100, nullptr, nullptr, inst, nullptr);
  }
  static void TearDownTestSuite() { DestroyWindow(parent); }
  void SetUp() override {
    gauge = createNewGauge(parent, 1, 0, 0);
    ASSERT_TRUE(gauge);
  }
  void TearDown() override { DestroyWindow(gauge); }

  void resize(int w, int h) { SetWindowPos(gauge, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER); }

  // The control painted into a bitmap of its size; pixels as 0x00BBGGRR.
  struct Picture {
    int width = 0, height = 0;
    std::vector<COLORREF> px;
    // Rows run from the top down and there is no range check, so callers stay inside width and
    // height.
    COLORREF at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
  };
  Picture render() {
    RECT r;
    GetClientRect(gauge, &r);
    Picture p;
    p.width = r.right;
    p.height = r.bottom;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    // The negative height makes the rows run from the top down, so the first pixel is the top left
    // one. At 32 bits a pixel the rows need no padding, which lets the loop below index them as
    // one run.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), p.width, -p.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    // The control paints straight into the given device context, so neither its place on the
    // screen nor a window above it affects the picture.
    SendMessageA(gauge, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT);
    // GDI may hold drawing calls back in a batch; the bitmap's memory may be read only after they
    // are flushed.
    GdiFlush();
    const auto* b = static_cast<const uint8_t*>(bits);
    // Each pixel is stored as blue, green, red and an unused byte.
    for (int i = 0; i < p.width * p.height; ++i) p.px.push_back(RGB(b[i * 4 + 2], b[i * 4 + 1], b[i * 4]));
    // The bitmap must be out of the device context before it is deleted.
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return p;
  }
  void save(const Picture& p, const std::string& name) {
    test::RgbImage img;
    img.width = p.width;
    img.height = p.height;
    for (COLORREF c : p.px) {
      img.pixels.push_back(GetRValue(c));
      img.pixels.push_back(GetGValue(c));
      img.pixels.push_back(GetBValue(c));
    }
    std::string folder = test::hostPath(TW_SCREENSHOT_DIR) + "\\";
    createFolderChain(folder);
    test::writePng(folder + name, img);
  }
  // Pixels of colour c in columns [x0, x1) of the inner rows.
  int count(const Picture& p, COLORREF c, int x0, int x1) {
    int n = 0;
    for (int y = 2; y < p.height - 2; ++y)
      for (int x = x0; x < x1; ++x) n += p.at(x, y) == c;
    return n;
  }
  // Pixels that are not colour c: text drawn over a part filled with c.
  int countOther(const Picture& p, COLORREF c, int x0, int x1) {
    int n = 0;
    for (int y = 2; y < p.height - 2; ++y)
      for (int x = x0; x < x1; ++x) n += p.at(x, y) != c;
    return n;
  }
  // Cases compare two readings of this count, so paints from before the first reading do not
  // matter.
  uint32_t paints() { return static_cast<uint32_t>(SendMessageA(gauge, kGaugeGetPaintCount, 0, 0)); }

  static HWND parent;
  HWND gauge = nullptr;
};

HWND NewGaugeTest::parent = nullptr;

TEST_F(NewGaugeTest, ANewGaugeHasItsDefaults) {
  const NewGaugeState& s = newGaugeState(gauge);
  EXPECT_EQ(s.minValue, 0);
  EXPECT_EQ(s.maxValue, 100);
  EXPECT_EQ(s.progress, 25);
  EXPECT_TRUE(s.showText);
  EXPECT_EQ(s.foreColor, kNavy);
  EXPECT_EQ(s.backColor, kWhite);
  RECT r;
  GetClientRect(gauge, &r);
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.bottom, 16);
}

struct TextCase {
  int32_t min, max, progress;
  int32_t stored;
  const char* text;
};

TEST_F(NewGaugeTest, ThePositionIsClampedAndThePercentageTruncated) {
  // 2 of 3 is 66.67 %, cut to 66. The last row's range spans 4294967295, more than a signed 32-bit
  // difference can hold. A range of 7 to 7 has no percentage and gives "error".
  const TextCase cases[] = {
      {0, 3, 2, 2, "66 %"}, {0, 100, 150, 100, "100 %"}, {0, 100, -5, 0, "0 %"},
      {-50, 50, 0, 0, "50 %"}, {7, 7, 9, 7, "error"}, {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX, "100 %"},
  };
  for (const TextCase& c : cases) {
    // The minimum goes to its lowest first, so that no row's maximum can fall below the minimum
    // the row before it left, which would be refused.
    newGaugeSetMinValue(gauge, INT32_MIN);
    newGaugeSetMaxValue(gauge, c.max);
    newGaugeSetMinValue(gauge, c.min);
    newGaugeSetProgress(gauge, c.progress);
    EXPECT_EQ(newGaugeState(gauge).progress, c.stored) << c.text;
    EXPECT_EQ(newGaugeText(newGaugeState(gauge)), c.text);
  }
}

TEST_F(NewGaugeTest, AnInvertedRangeIsRefusedWithItsMessageAndChangesNothing) {
  // A position other than the default 25, so a refused call that reset it would show.
  newGaugeSetProgress(gauge, 40);
  try {
    newGaugeSetMaxValue(gauge, -1);
    FAIL() << "no error";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Value must be between 1 and 2147483647");
  }
  try {
    newGaugeSetMinValue(gauge, 101);
    FAIL() << "no error";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Value must be between -2147483647 and 99");
  }
  EXPECT_EQ(newGaugeState(gauge).minValue, 0);
  EXPECT_EQ(newGaugeState(gauge).maxValue, 100);
  EXPECT_EQ(newGaugeState(gauge).progress, 40);
  // Lowering the maximum below the position moves the position down.
  newGaugeSetMaxValue(gauge, 30);
  EXPECT_EQ(newGaugeState(gauge).progress, 30);
  // The same at the other end: raising the minimum to 20 lifts a position of 10 to 20.
  newGaugeSetProgress(gauge, 10);
  newGaugeSetMinValue(gauge, 20);
  EXPECT_EQ(newGaugeState(gauge).progress, 20);
}

TEST_F(NewGaugeTest, EveryChangeRepaintsAtOnceAndAnUnchangedValueDoesNot) {
  // Gets a pending first paint done, so that it is not counted as the repaint of a later change.
  UpdateWindow(gauge);
  uint32_t before = paints();
  // These four calls set the defaults again, so none may paint.
  newGaugeSetProgress(gauge, 25);
  newGaugeSetMaxValue(gauge, 100);
  newGaugeSetShowText(gauge, true);
  newGaugeSetForeColor(gauge, kNavy);
  EXPECT_EQ(paints(), before);
  newGaugeSetProgress(gauge, 26);
  EXPECT_EQ(paints(), before + 1);
  newGaugeSetProgress(gauge, 1000);  // clamped to 100: a change
  EXPECT_EQ(paints(), before + 2);
  newGaugeSetProgress(gauge, 2000);  // clamped to 100 again: none
  EXPECT_EQ(paints(), before + 2);
  newGaugeSetBackColor(gauge, 0x00FF00);
  EXPECT_EQ(paints(), before + 3);
}

TEST_F(NewGaugeTest, TwoThirdsFillsTwoThirdsOfTheInnerWidthRoundedDownWithInvertedText) {
  // The inner width is 206 less two border pixels a side, 202; two thirds of it is 134.67, cut to
  // 134.
  resize(206, 26);  // inner width 202: the bar is 134 pixels
  newGaugeSetMaxValue(gauge, 3);
  newGaugeSetProgress(gauge, 2);
  Picture p = render();
  save(p, "gauge-66.png");
  EXPECT_EQ(p.at(0, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(p.at(p.width - 1, p.height - 1), GetSysColor(COLOR_BTNHIGHLIGHT));
  // Columns 136 and 135 are the two sides of the bar's end: 2 + 133 is the last filled one, 2 +
  // 134 the first empty one.
  EXPECT_EQ(p.at(2 + 133, 2), kNavy);
  EXPECT_EQ(p.at(2 + 134, 2), kWhite);
  // The text sits inside the filled part here: drawn in the back colour over the bar.
  EXPECT_GT(countOther(p, kNavy, 2, 2 + 134), 10);
  // "66 %" ends before the bar does, so the rest holds no text and is plain back colour.
  EXPECT_EQ(countOther(p, kWhite, 2 + 134, p.width - 2), 0);
}

bool highContrastOn() { return true; }

TEST_F(NewGaugeTest, AHighContrastThemePaintsInTheSystemsSelectionAndWindowColours) {
  resize(206, 26);
  newGaugeSetMaxValue(gauge, 3);
  newGaugeSetProgress(gauge, 2);
  // Colours of the script's that no theme has.
  const COLORREF red = RGB(201, 3, 5), green = RGB(7, 199, 11);
  newGaugeSetForeColor(gauge, red);
  newGaugeSetBackColor(gauge, green);
  // The replaced query is shared by the whole program, so it is in place just for the rendering
  // and put back before a check can end the case.
  auto previous = replaceHighContrastQuery(highContrastOn);
  Picture p = render();
  replaceHighContrastQuery(previous);
  save(p, "gauge-66-high-contrast.png");
  const COLORREF bar = GetSysColor(COLOR_HIGHLIGHT), rest = GetSysColor(COLOR_WINDOW);
  EXPECT_EQ(p.at(2 + 133, 2), bar);
  EXPECT_EQ(p.at(2 + 134, 2), rest);
  // The text over the bar in the selection's text colour, and nothing of the script's colours.
  EXPECT_GT(count(p, GetSysColor(COLOR_HIGHLIGHTTEXT), 2, 2 + 134), 10);
  EXPECT_EQ(count(p, red, 2, p.width - 2), 0);
  EXPECT_EQ(count(p, green, 2, p.width - 2), 0);
  EXPECT_EQ(countOther(p, rest, 2 + 134, p.width - 2), 0);
}

TEST_F(NewGaugeTest, ZeroAndFullAndNoText) {
  resize(206, 26);
  newGaugeSetProgress(gauge, 0);
  Picture empty = render();
  save(empty, "gauge-0.png");
  EXPECT_EQ(empty.at(2, 2), kWhite);
  EXPECT_GT(countOther(empty, kWhite, 2, empty.width - 2), 10);  // "0 %" in the fore colour
  newGaugeSetProgress(gauge, 100);
  Picture full = render();
  save(full, "gauge-100.png");
  // Width less 3 is the last inner column, so the full bar reaches the border.
  EXPECT_EQ(full.at(full.width - 3, 2), kNavy);
  EXPECT_GT(countOther(full, kNavy, 2, full.width - 2), 10);
  newGaugeSetShowText(gauge, false);
  Picture plain = render();
  EXPECT_EQ(countOther(plain, kNavy, 2, plain.width - 2), 0);
}

TEST_F(NewGaugeTest, AnEmptyRangePaintsAnEmptyBarAndTheWordError) {
  resize(206, 26);
  // Minimum and maximum are now both 100. The position moves to 100 as well, yet the bar stays
  // empty, since an empty range has no share to fill.
  newGaugeSetMinValue(gauge, 100);
  Picture p = render();
  EXPECT_EQ(p.at(2, 2), kWhite);
  EXPECT_GT(countOther(p, kWhite, 2, p.width - 2), 10);
  EXPECT_EQ(newGaugeText(newGaugeState(gauge)), "error");
}

}  // namespace
}  // namespace tw
