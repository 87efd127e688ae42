// The picture control drawn larger than its picture, as at a display scale above 96 DPI: the
// picture is smoothed, not repeated pixel by pixel, and its transparent pixels stay transparent.
#include <objbase.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "controls/picture_control.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace tw {
namespace {

// A GIF of two pixels side by side, red then blue; with `transparentBlue` the blue one is
// transparent.
std::string twoPixelGif(bool transparentBlue) {
  std::string g = "GIF89a";
  g += std::string("\x02\x00\x01\x00\x81\x00\x00", 7);                  // 2 x 1, a palette of 4
  g += std::string("\xFF\x00\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF", 12);  // red, blue, black, white
  if (transparentBlue) g += std::string("\x21\xF9\x04\x01\x00\x00\x01\x00", 8);
  g += std::string("\x2C\x00\x00\x00\x00\x02\x00\x01\x00\x00", 10);
  // LZW, 2-bit codes: clear, 0, 1, end.
  g += std::string("\x02\x02\x44\x0A\x00\x3B", 6);
  return g;
}

class PictureControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitialize(nullptr);
    // The program loads it at start-up; the control only looks it up.
    LoadLibraryA("msimg32.dll");
    registerPictureClass(GetModuleHandleA(nullptr));
  }
  void SetUp() override {
    picture = CreateWindowExA(0, kPictureClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleA(nullptr),
                              nullptr);
    ASSERT_TRUE(picture);
  }
  void TearDown() override { DestroyWindow(picture); }

  void load(bool transparentBlue) {
    const std::string path = folder / "two.gif";
    File f = File::open(path, OpenMode::Create);
    f.write(twoPixelGif(transparentBlue));
    f.close();
    ASSERT_TRUE(pictureLoadFile(picture, path));
    RECT r;
    GetClientRect(picture, &r);
    ASSERT_EQ(r.right, 2);  // its natural size at 96 DPI
    ASSERT_EQ(r.bottom, 1);
  }
  // The control drawn at w x h; pixels as 0x00BBGGRR, row by row.
  std::vector<COLORREF> drawAt(int w, int h) {
    SetWindowPos(picture, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    HDC mem = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    SendMessageA(picture, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT);
    GdiFlush();
    std::vector<COLORREF> px;
    const auto* b = static_cast<const uint8_t*>(bits);
    for (int i = 0; i < w * h; ++i) px.push_back(RGB(b[i * 4 + 2], b[i * 4 + 1], b[i * 4]));
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    return px;
  }

  test::TempFolder folder;
  HWND picture = nullptr;
};

TEST_F(PictureControlTest, ALargerPictureIsSmoothedBetweenItsPixels) {
  load(false);
  std::vector<COLORREF> px = drawAt(8, 4);
  // The outer columns keep their pixel's colour; between them the two blend.
  EXPECT_EQ(px[0], RGB(255, 0, 0));
  EXPECT_EQ(px[7], RGB(0, 0, 255));
  std::set<COLORREF> row(px.begin(), px.begin() + 8);
  EXPECT_GE(row.size(), 4u);
  COLORREF middle = px[4];
  EXPECT_GT(GetRValue(middle), 0);
  EXPECT_GT(GetBValue(middle), 0);
  EXPECT_EQ(GetGValue(middle), 0);
}

TEST_F(PictureControlTest, ItsTransparentPixelsStayTransparentWhenSmoothed) {
  load(true);
  std::vector<COLORREF> px = drawAt(8, 4);
  // What lies behind the control (its parent's background): what it draws with no picture.
  pictureClear(picture);
  const COLORREF behind = drawAt(8, 4)[7];
  ASSERT_NE(behind, RGB(0, 0, 255));
  EXPECT_EQ(px[0], RGB(255, 0, 0));
  // The transparent half shows what lies behind; every pixel is red, that, or a blend of the
  // two: nothing of the palette's blue shows.
  EXPECT_EQ(px[7], behind);
  // Red and a grey blend with green and blue equal; any blue would tip them.
  ASSERT_EQ(GetGValue(behind), GetBValue(behind));
  for (COLORREF c : px) EXPECT_NEAR(GetGValue(c), GetBValue(c), 1) << std::hex << c;
}

TEST_F(PictureControlTest, AtItsNaturalSizeThePictureIsDrawnAsItIs) {
  load(false);
  std::vector<COLORREF> px = drawAt(2, 1);
  EXPECT_EQ(px[0], RGB(255, 0, 0));
  EXPECT_EQ(px[1], RGB(0, 0, 255));
}

}  // namespace
}  // namespace tw
