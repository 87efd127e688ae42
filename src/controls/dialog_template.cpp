#include "controls/dialog_template.h"

#include <cstdint>
#include <cstring>

#include "controls/display_scale.h"

namespace tw {

namespace {

class TemplateReader {
 public:
  TemplateReader(const unsigned char* data, size_t size) : p_(data), begin_(data), end_(data + size) {}
  bool ok() const { return ok_; }
  uint16_t word() {
    uint16_t v = 0;
    take(&v, 2);
    return v;
  }
  uint32_t dword() {
    uint32_t v = 0;
    take(&v, 4);
    return v;
  }
  int16_t shortValue() { return static_cast<int16_t>(word()); }
  void skipSzOrOrd() {
    uint16_t first = word();
    if (first == 0x0000) return;
    if (first == 0xFFFF) {
      word();
      return;
    }
    while (ok_ && word() != 0) {
    }
  }
  void skipString() {
    while (ok_ && word() != 0) {
    }
  }
  std::wstring string() {
    std::wstring s;
    for (uint16_t c = word(); ok_ && c != 0; c = word()) s += static_cast<wchar_t>(c);
    return s;
  }
  uint8_t byte() {
    uint8_t v = 0;
    take(&v, 1);
    return v;
  }
  void skip(size_t n) {
    if (static_cast<size_t>(end_ - p_) < n) {
      ok_ = false;
      p_ = end_;
      return;
    }
    p_ += n;
  }
  void alignDword() {
    size_t off = static_cast<size_t>(p_ - begin_);
    skip((4 - off % 4) % 4);
  }

 private:
  void take(void* out, size_t n) {
    if (static_cast<size_t>(end_ - p_) < n) {
      ok_ = false;
      p_ = end_;
      return;
    }
    std::memcpy(out, p_, n);
    p_ += n;
  }
  const unsigned char* p_;
  const unsigned char* begin_;
  const unsigned char* end_;
  bool ok_ = true;
};

}  // namespace

std::optional<DialogLayout> readDialogLayout(HINSTANCE instance, int templateId) {
  HRSRC res = FindResourceA(instance, MAKEINTRESOURCEA(templateId), reinterpret_cast<LPCSTR>(RT_DIALOG));
  if (!res) return std::nullopt;
  HGLOBAL loaded = LoadResource(instance, res);
  const auto* data = static_cast<const unsigned char*>(LockResource(loaded));
  DWORD size = SizeofResource(instance, res);
  if (!data || size < 26) return std::nullopt;
  TemplateReader r(data, size);
  DialogLayout layout;
  if (r.word() != 1 || r.word() != 0xFFFF) return std::nullopt;
  r.dword();  // helpID
  r.dword();  // exStyle
  layout.style = r.dword();
  uint16_t count = r.word();
  r.shortValue();
  r.shortValue();
  layout.clientSize.cx = r.shortValue();
  layout.clientSize.cy = r.shortValue();
  r.skipSzOrOrd();  // menu
  r.skipSzOrOrd();  // class
  r.skipString();   // title
  if (layout.style & (DS_SETFONT | DS_SHELLFONT)) {
    layout.font.points = r.word();
    layout.font.weight = r.word();
    layout.font.italic = r.byte();
    layout.font.charset = r.byte();
    layout.font.face = r.string();
  }
  for (uint16_t i = 0; i < count && r.ok(); ++i) {
    r.alignDword();
    r.dword();
    r.dword();
    r.dword();
    DialogItemLayout item;
    int x = r.shortValue(), y = r.shortValue(), cx = r.shortValue(), cy = r.shortValue();
    item.id = static_cast<int>(r.dword());
    item.rect = RECT{x, y, x + cx, y + cy};
    r.skipSzOrOrd();
    r.skipSzOrOrd();
    r.skip(r.word());
    if (r.ok()) layout.items.push_back(item);
  }
  if (!r.ok()) return std::nullopt;
  return layout;
}

namespace {

using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// The frame around a client area at the DPI (the system's own metrics where it cannot say).
void adjustWindowRectForDpi(RECT& r, DWORD style, DWORD exStyle, UINT dpi) {
  static const auto adjust = [] {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    return user32 ? reinterpret_cast<AdjustForDpiFn>(reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")))
                  : nullptr;
  }();
  if (adjust && adjust(&r, style, FALSE, exStyle, dpi)) return;
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
}

}  // namespace

HFONT createDialogFont(const DialogFont& font, UINT dpi) {
  if (font.points <= 0) return nullptr;
  return CreateFontW(fontHeightForDpi(font.points, dpi), 0, 0, 0, font.weight, font.italic, FALSE, FALSE, font.charset,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, font.face.c_str());
}

void applyPixelLayout(HWND dialog, const DialogLayout& layout, UINT dpi) {
  for (const DialogItemLayout& item : layout.items) {
    HWND control = GetDlgItem(dialog, item.id);
    if (!control) continue;
    // Controls inside a panel or group are children of the dialog too: positions are
    // always relative to the dialog's client area.
    RECT r = scaleRectToDpi(item.rect, dpi);
    SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  LONG style = GetWindowLongA(dialog, GWL_STYLE);
  LONG exStyle = GetWindowLongA(dialog, GWL_EXSTYLE);
  SIZE client = {scaleToDpi(layout.clientSize.cx, dpi), scaleToDpi(layout.clientSize.cy, dpi)};
  if (style & WS_CHILD) {
    SetWindowPos(dialog, nullptr, 0, 0, client.cx, client.cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    return;
  }
  RECT outer = {0, 0, client.cx, client.cy};
  adjustWindowRectForDpi(outer, static_cast<DWORD>(style), static_cast<DWORD>(exStyle), dpi);
  int w = outer.right - outer.left, h = outer.bottom - outer.top;
  SetWindowPos(dialog, nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  // The frame the window really has (its monitor's metrics may not be the DPI's yet) is made
  // up for, so that the client area is the layout's.
  RECT got;
  GetClientRect(dialog, &got);
  w += client.cx - got.right;
  h += client.cy - got.bottom;
  int x = 0, y = 0;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (layout.style & DS_CENTER) {
    x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  } else {
    flags |= SWP_NOMOVE;
  }
  SetWindowPos(dialog, nullptr, x, y, w, h, flags);
}

}  // namespace tw
