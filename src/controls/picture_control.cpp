#include "controls/picture_control.h"

#include <ocidl.h>
#include <olectl.h>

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
};

PictureState* stateOf(HWND hwnd) { return reinterpret_cast<PictureState*>(GetWindowLongPtrA(hwnd, 0)); }

void release(PictureState* st) {
  if (st && st->picture) {
    st->picture->Release();
    st->picture = nullptr;
  }
}

void paint(HWND hwnd, HDC dc) {
  paintParentBackground(hwnd, dc);
  PictureState* st = stateOf(hwnd);
  if (!st || !st->picture) return;
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  st->picture->get_Width(&w);
  st->picture->get_Height(&h);
  RECT r;
  GetClientRect(hwnd, &r);
  // Scaled pictures are smoothed, not doubled pixel by pixel.
  int oldMode = SetStretchBltMode(dc, HALFTONE);
  POINT oldOrigin;
  SetBrushOrgEx(dc, 0, 0, &oldOrigin);
  st->picture->Render(dc, 0, 0, r.right, r.bottom, 0, h, w, -h, nullptr);
  SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
  if (oldMode) SetStretchBltMode(dc, oldMode);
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
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  loaded->get_Width(&w);
  loaded->get_Height(&h);
  // The system measured the picture at the DPI this process sees the screen with; its pixels
  // are scaled to the window's DPI from there, as every other length is.
  HDC dc = GetDC(pictureWindow);
  int px = MulDiv(w, GetDeviceCaps(dc, LOGPIXELSX), kHimetricPerInch);
  int py = MulDiv(h, GetDeviceCaps(dc, LOGPIXELSY), kHimetricPerInch);
  ReleaseDC(pictureWindow, dc);
  UINT dpi = windowDpi(pictureWindow);
  px = scaleToDpi(px, dpi);
  py = scaleToDpi(py, dpi);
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
