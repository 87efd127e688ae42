#include "controls/picture_control.h"

#include <ocidl.h>
#include <olectl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "controls/accessible.h"
#include "controls/custom_control.h"
#include "controls/display_scale.h"
#include "controls/parent_background.h"
#include "util/file_io.h"

namespace tw {

namespace {

constexpr long kHimetricPerInch = 2540;
// Larger pictures are not logos; refuse them before asking the system to decode them.
constexpr uint64_t kMaxPictureFileSize = 64u * 1024 * 1024;

struct PictureState {
  IPicture* picture = nullptr;
  // The picture smoothed to the control's size (32-bit, premultiplied), made when first drawn.
  HBITMAP scaled = nullptr;
  SIZE scaledSize = {};
};

PictureState* stateOf(HWND hwnd) { return reinterpret_cast<PictureState*>(GetWindowLongPtrA(hwnd, 0)); }

void dropScaled(PictureState* st) {
  if (st && st->scaled) {
    DeleteObject(st->scaled);
    st->scaled = nullptr;
  }
}

void release(PictureState* st) {
  dropScaled(st);
  if (st && st->picture) {
    st->picture->Release();
    st->picture = nullptr;
  }
}

// The picture's own pixels, as the system measured it at the DPI this process sees the screen with.
SIZE naturalSize(IPicture* picture) {
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  picture->get_Width(&w);
  picture->get_Height(&h);
  HDC dc = GetDC(nullptr);
  SIZE s = {MulDiv(w, GetDeviceCaps(dc, LOGPIXELSX), kHimetricPerInch), MulDiv(h, GetDeviceCaps(dc, LOGPIXELSY), kHimetricPerInch)};
  ReleaseDC(nullptr, dc);
  return s;
}

void render(IPicture* picture, HDC dc, int w, int h) {
  OLE_XSIZE_HIMETRIC hw = 0;
  OLE_YSIZE_HIMETRIC hh = 0;
  picture->get_Width(&hw);
  picture->get_Height(&hh);
  picture->Render(dc, 0, 0, w, h, 0, hh, hw, -hh, nullptr);
}

// A 32-bit top-down bitmap of w x h pixels and its bits.
HBITMAP makeBitmap(int w, int h, uint32_t** bits) {
  BITMAPINFO bi = {};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* p = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  *bits = static_cast<uint32_t*>(p);
  return bm;
}

// The picture at its natural size on a plain colour.
std::vector<uint32_t> renderOn(IPicture* picture, SIZE size, COLORREF colour) {
  std::vector<uint32_t> out;
  uint32_t* bits = nullptr;
  HBITMAP bm = makeBitmap(size.cx, size.cy, &bits);
  if (!bm) return out;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  HBRUSH brush = CreateSolidBrush(colour);
  RECT r = {0, 0, size.cx, size.cy};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  render(picture, dc, size.cx, size.cy);
  GdiFlush();
  out.assign(bits, bits + static_cast<size_t>(size.cx) * size.cy);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bm);
  return out;
}

// The picture smoothed (bilinear) from its natural size to `to`, its transparent pixels (those
// that differ on black and on white) transparent, premultiplied for AlphaBlend.
HBITMAP smoothScaled(IPicture* picture, SIZE from, SIZE to) {
  std::vector<uint32_t> black = renderOn(picture, from, RGB(0, 0, 0));
  std::vector<uint32_t> white = renderOn(picture, from, RGB(255, 255, 255));
  if (black.empty() || white.empty()) return nullptr;
  for (size_t i = 0; i < black.size(); ++i)
    black[i] = ((black[i] ^ white[i]) & 0xFFFFFFu) ? 0 : (black[i] | 0xFF000000u);
  uint32_t* bits = nullptr;
  HBITMAP bm = makeBitmap(to.cx, to.cy, &bits);
  if (!bm) return nullptr;
  const int fw = static_cast<int>(from.cx), fh = static_cast<int>(from.cy);
  const int tw = static_cast<int>(to.cx), th = static_cast<int>(to.cy);
  auto at = [&](int x, int y) { return black[static_cast<size_t>(y) * fw + x]; };
  // The source position of a target pixel's centre, in 1/256 pixel.
  // Unsigned: no count here is negative, and setup.exe then needs no signed 64-bit division.
  auto source = [](int i, int fromLength, int toLength) {
    uint64_t v = static_cast<uint64_t>(2 * i + 1) * static_cast<uint32_t>(fromLength) * 128 /
                 static_cast<uint32_t>(toLength);
    return v < 128 ? 0 : static_cast<int>(v - 128);
  };
  for (int y = 0; y < th; ++y) {
    int sy = source(y, fh, th);
    int y0 = std::min(sy >> 8, fh - 1), y1 = std::min(y0 + 1, fh - 1), fy = sy & 255;
    for (int x = 0; x < tw; ++x) {
      int sx = source(x, fw, tw);
      int x0 = std::min(sx >> 8, fw - 1), x1 = std::min(x0 + 1, fw - 1), fx = sx & 255;
      uint32_t a = at(x0, y0), b = at(x1, y0), c = at(x0, y1), d = at(x1, y1), out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        int top = static_cast<int>((a >> shift) & 255) * (256 - fx) + static_cast<int>((b >> shift) & 255) * fx;
        int bottom = static_cast<int>((c >> shift) & 255) * (256 - fx) + static_cast<int>((d >> shift) & 255) * fx;
        out |= static_cast<uint32_t>(((top * (256 - fy) + bottom * fy) >> 16) & 255) << shift;
      }
      bits[static_cast<size_t>(y) * tw + x] = out;
    }
  }
  return bm;
}

using AlphaBlendFn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);

// msimg32.dll is loaded from the system folder at start-up; it is only looked up here.
AlphaBlendFn alphaBlend() {
  static const auto fn = [] {
    HMODULE m = GetModuleHandleA("msimg32.dll");
    return m ? reinterpret_cast<AlphaBlendFn>(reinterpret_cast<void*>(GetProcAddress(m, "AlphaBlend"))) : nullptr;
  }();
  return fn;
}

void paint(HWND hwnd, HDC dc) {
  paintParentBackground(hwnd, dc);
  PictureState* st = stateOf(hwnd);
  if (!st || !st->picture) return;
  RECT r;
  GetClientRect(hwnd, &r);
  const SIZE size = {r.right, r.bottom}, natural = naturalSize(st->picture);
  // A picture scaled to the DPI is smoothed, not repeated pixel by pixel.
  if ((size.cx != natural.cx || size.cy != natural.cy) && natural.cx > 0 && natural.cy > 0 && alphaBlend()) {
    if (!st->scaled || st->scaledSize.cx != size.cx || st->scaledSize.cy != size.cy) {
      dropScaled(st);
      st->scaled = smoothScaled(st->picture, natural, size);
      st->scaledSize = size;
    }
    if (st->scaled) {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, st->scaled);
      BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      BOOL done = alphaBlend()(dc, 0, 0, size.cx, size.cy, mem, 0, 0, size.cx, size.cy, blend);
      SelectObject(mem, old);
      DeleteDC(mem);
      if (done) return;
    }
  }
  render(st->picture, dc, size.cx, size.cy);
}

LRESULT CALLBACK pictureProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT painted;
  if (handlePaintMessages(hwnd, msg, wParam, paint, painted)) return painted;
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(new PictureState()));
      break;
    case WM_NCDESTROY: {
      PictureState* st = stateOf(hwnd);
      release(st);
      delete st;
      SetWindowLongPtrA(hwnd, 0, 0);
      break;
    }
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_GETOBJECT:
      if (LRESULT r = answerGetObject(hwnd, wParam, lParam, AccessibleKind::Picture)) return r;
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void registerPictureClass(HINSTANCE instance) {
  registerCustomControlClass(instance, kPictureClass, pictureProc, sizeof(LONG_PTR));
}

bool pictureLoadFile(HWND pictureWindow, const std::string& path) {
  PictureState* st = stateOf(pictureWindow);
  if (!st) return false;
  std::string bytes;
  try {
    File f = File::open(path, OpenMode::Read);
    uint64_t size = f.size();
    if (size == 0 || size > kMaxPictureFileSize) return false;
    bytes.resize(static_cast<size_t>(size));
    f.readExact(bytes.data(), bytes.size());
  } catch (const IoError&) {
    return false;
  }
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!mem) return false;
  void* p = GlobalLock(mem);
  memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(mem);
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(mem, TRUE, &stream))) {
    GlobalFree(mem);
    return false;
  }
  IPicture* loaded = nullptr;
  HRESULT hr = OleLoadPicture(stream, static_cast<LONG>(bytes.size()), FALSE, IID_IPicture,
                              reinterpret_cast<void**>(&loaded));
  stream->Release();
  if (FAILED(hr) || !loaded) return false;
  release(st);
  st->picture = loaded;
  // Its pixels are scaled to the window's DPI, as every other length is.
  const SIZE natural = naturalSize(loaded);
  const UINT dpi = windowDpi(pictureWindow);
  int px = scaleToDpi(natural.cx, dpi), py = scaleToDpi(natural.cy, dpi);
  SetWindowPos(pictureWindow, nullptr, 0, 0, px, py, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(pictureWindow, nullptr, FALSE);
  return true;
}

void pictureClear(HWND pictureWindow) {
  release(stateOf(pictureWindow));
  InvalidateRect(pictureWindow, nullptr, FALSE);
}

bool pictureHasPicture(HWND pictureWindow) {
  PictureState* st = stateOf(pictureWindow);
  return st && st->picture;
}

}  // namespace tw
