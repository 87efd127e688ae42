// The three-state check list: Space and clicks on a box toggle, the owner hears of each toggle,
// and the boxes are the system's own check-box images.
#include <windows.h>

#include <gtest/gtest.h>

#include <uxtheme.h>
#include <vsstyle.h>

#include <vector>

#include "controls/check_list.h"

namespace tw {
namespace {

constexpr int kListId = 77;

// The owner of the list: draws its items and counts its notifications.
struct Owner {
  static inline int toggles = 0;
  static inline int selections = 0;
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DRAWITEM && wParam == kListId) {
      checkListDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == kListId) {
      if (HIWORD(wParam) == kCheckListToggled) ++toggles;
      if (HIWORD(wParam) == LBN_SELCHANGE) ++selections;
      return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
};

class CheckListTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    HINSTANCE inst = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Owner::proc;
    wc.hInstance = inst;
    wc.lpszClassName = "CheckListTestOwner";
    RegisterClassA(&wc);
    // One visible owner for the suite: showing windows under Wine costs time.
    owner = CreateWindowExA(0, "CheckListTestOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                            inst, nullptr);
  }
  static void TearDownTestSuite() { DestroyWindow(owner); }

  void SetUp() override {
    list = CreateWindowExA(0, "ListBox", "",
                           WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                               LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                           0, 0, 157, 97, owner, reinterpret_cast<HMENU>(kListId), GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(list);
    checkListPrepare(list, 96);
    checkListAdd(list, "Program", CheckState::Unchecked);
    checkListAdd(list, "Docs", CheckState::Checked);
    checkListAdd(list, "Core", CheckState::Grayed);
    Owner::toggles = Owner::selections = 0;
  }
  void TearDown() override { DestroyWindow(list); }

  void select(int index) { SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0); }
  void key(WPARAM vk, bool repeat = false) {
    SendMessageA(list, WM_KEYDOWN, vk, repeat ? (1 | (1 << 30)) : 1);
    if (vk == VK_SPACE) SendMessageA(list, WM_CHAR, ' ', repeat ? (1 | (1 << 30)) : 1);
    SendMessageA(list, WM_KEYUP, vk, 1 | (3u << 30));
  }
  void mouse(UINT down, POINT p) {
    SendMessageA(list, down, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  }
  POINT boxCentre(int index) {
    RECT b = checkListBoxRect(list, index);
    return POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
  }
  POINT textPoint(int index) {
    RECT r;
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return POINT{r.left + 60, (r.top + r.bottom) / 2};
  }

  static inline HWND owner = nullptr;
  HWND list = nullptr;
};

TEST_F(CheckListTest, SpaceTogglesTheSelectedItemOncePerPress) {
  select(0);
  key(VK_SPACE);
  EXPECT_EQ(checkListState(list, 0), CheckState::Checked);
  EXPECT_EQ(Owner::toggles, 1);
  key(VK_SPACE, true);  // the key held down: no further toggle
  EXPECT_EQ(checkListState(list, 0), CheckState::Checked);
  key(VK_SPACE);
  EXPECT_EQ(checkListState(list, 0), CheckState::Unchecked);
  EXPECT_EQ(Owner::toggles, 2);
  // The blank is no search for an item: the selection stays.
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
  // A greyed item turns checked; its owner decides whether it stays fixed.
  select(2);
  key(VK_SPACE);
  EXPECT_EQ(checkListState(list, 2), CheckState::Checked);
  EXPECT_EQ(Owner::toggles, 3);
  // Without a selection Space changes nothing.
  select(-1);
  key(VK_SPACE);
  EXPECT_EQ(Owner::toggles, 3);
  // The arrow keys still move the selection.
  select(0);
  key(VK_DOWN);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(checkListState(list, 1), CheckState::Checked);
}

TEST_F(CheckListTest, AClickOnABoxTogglesItAClickOnTheTextSelectsOnly) {
  mouse(WM_LBUTTONDOWN, textPoint(0));
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(checkListState(list, 0), CheckState::Unchecked);
  EXPECT_EQ(Owner::toggles, 0);
  EXPECT_EQ(Owner::selections, 1);
  mouse(WM_LBUTTONDOWN, boxCentre(1));
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);  // selected as well
  EXPECT_EQ(checkListState(list, 1), CheckState::Unchecked);
  EXPECT_EQ(Owner::toggles, 1);
  // The second click of a double click on the box is a click too.
  mouse(WM_LBUTTONDBLCLK, boxCentre(1));
  EXPECT_EQ(checkListState(list, 1), CheckState::Checked);
  EXPECT_EQ(Owner::toggles, 2);
  mouse(WM_LBUTTONDBLCLK, textPoint(1));
  EXPECT_EQ(checkListState(list, 1), CheckState::Checked);
  // Below the last item nothing toggles.
  mouse(WM_LBUTTONDOWN, POINT{boxCentre(0).x, 80});
  EXPECT_EQ(Owner::toggles, 2);
}

// 32-bit pixels of a DC-sized bitmap.
struct Bitmap {
  int width, height;
  HDC dc = nullptr;
  HBITMAP dib = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
  Bitmap(int w, int h) : width(w), height(h) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* p = nullptr;
    dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    old = SelectObject(dc, dib);
    ReleaseDC(nullptr, screen);
    RECT all = {0, 0, w, h};
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
  }
  ~Bitmap() {
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
  }
  std::vector<uint32_t> area(const RECT& r) const {
    GdiFlush();
    std::vector<uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) out.push_back(bits[y * width + x] & 0xFFFFFF);
    return out;
  }
};

// The system's own check box, drawn the way a check box of that state looks.
std::vector<uint32_t> systemBox(HWND list, int width, int height, CheckState state) {
  Bitmap b(width, height);
  RECT r = {0, 0, width, height};
  HTHEME theme = OpenThemeData(list, L"BUTTON");
  if (theme) {
    int s = state == CheckState::Grayed    ? CBS_CHECKEDDISABLED
            : state == CheckState::Checked ? CBS_CHECKEDNORMAL
                                           : CBS_UNCHECKEDNORMAL;
    DrawThemeBackground(theme, b.dc, BP_CHECKBOX, s, &r, nullptr);
    CloseThemeData(theme);
  } else {
    UINT flags = DFCS_BUTTONCHECK | (state != CheckState::Unchecked ? DFCS_CHECKED : 0u) |
                 (state == CheckState::Grayed ? DFCS_INACTIVE : 0u);
    DrawFrameControl(b.dc, &r, DFC_BUTTON, flags);
  }
  return b.area(r);
}

int differingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

void expectSystemImages(HWND list) {
  RECT client;
  GetClientRect(list, &client);
  Bitmap shot(client.right, client.bottom);
  SendMessageA(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(shot.dc), PRF_CLIENT | PRF_ERASEBKGND);
  std::vector<uint32_t> images[3];
  for (int i = 0; i < 3; ++i) {
    RECT box = checkListBoxRect(list, i);
    ASSERT_GE(box.bottom - box.top, 13) << i;
    ASSERT_LE(box.bottom, client.bottom);
    images[i] = shot.area(box);
    std::vector<uint32_t> expected = systemBox(list, box.right - box.left, box.bottom - box.top, checkListState(list, i));
    EXPECT_EQ(differingPixels(images[i], expected), 0) << "item " << i;
  }
  // Three looks: greyed is neither the checked nor the unchecked one.
  EXPECT_GT(differingPixels(images[0], images[1]), 0);
  EXPECT_GT(differingPixels(images[2], images[1]), 0);
  EXPECT_GT(differingPixels(images[2], images[0]), 0);
}

TEST_F(CheckListTest, BoxesAreTheThemesCheckBoxImages) {
  HTHEME theme = OpenThemeData(list, L"BUTTON");
  if (!theme) GTEST_SKIP() << "the system is not themed";
  CloseThemeData(theme);
  expectSystemImages(list);
}

TEST_F(CheckListTest, BoxesAreTheClassicCheckBoxImagesWithoutATheme) {
  SetWindowTheme(list, L" ", L" ");
  ASSERT_EQ(OpenThemeData(list, L"BUTTON"), nullptr);
  expectSystemImages(list);
}

}  // namespace
}  // namespace tw
