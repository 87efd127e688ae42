/*
 * Reads an extended dialog template from the resources and applies its numbers as pixels instead
 * of dialog units. readDialogLayout walks the variable-length records in order through
 * TemplateReader and gives nothing when the resource is absent, of another format or cut short.
 * applyPixelLayout then moves the controls of an existing dialog and sizes the dialog itself.
 */
#include "controls/dialog_template.h"

#include <cstdint>
#include <cstring>

namespace tw {

namespace {

// A bounds-checked cursor. A read past the end yields zero, moves to the end and clears ok_, which
// is never set again, so a caller can make many reads and test once.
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
    // A first word of 0 means no value, 0xFFFF means an ordinal in the next word, and anything
    // else is already the first character of a string.
    uint16_t first = word();
    if (first == 0x0000) return;
    if (first == 0xFFFF) {
      word();
      return;
    }
    // A failed read returns 0 as well, so a missing terminator cannot keep the loop running.
    while (ok_ && word() != 0) {
    }
  }
  void skipString() {
    while (ok_ && word() != 0) {
    }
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
    // Offset 26 skips 2 bytes, while offset 28 skips none thanks to the outer remainder.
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
  // 26 bytes is the fixed part of an extended template, from the version word to the height.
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
    r.skip(6);
    r.skipString();
  }
  for (uint16_t i = 0; i < count && r.ok(); ++i) {
    r.alignDword();
    r.dword();
    r.dword();
    r.dword();
    DialogItemLayout item;
    // Separate declarators are evaluated left to right, which keeps the reads in template order;
    // function arguments would not guarantee that.
    int x = r.shortValue(), y = r.shortValue(), cx = r.shortValue(), cy = r.shortValue();
    item.id = static_cast<int>(r.dword());
    item.rect = RECT{x, y, x + cx, y + cy};
    r.skipSzOrOrd();
    r.skipSzOrOrd();
    // The item's last word is the byte count of its creation data, which follows it.
    r.skip(r.word());
    if (r.ok()) layout.items.push_back(item);
  }
  if (!r.ok()) return std::nullopt;
  return layout;
}

void applyPixelLayout(HWND dialog, const DialogLayout& layout) {
  for (const DialogItemLayout& item : layout.items) {
    HWND control = GetDlgItem(dialog, item.id);
    if (!control) continue;
    // Controls inside a panel or group are children of the dialog too: positions are
    // always relative to the dialog's client area.
    SetWindowPos(control, nullptr, item.rect.left, item.rect.top, item.rect.right - item.rect.left,
                 item.rect.bottom - item.rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  LONG style = GetWindowLongA(dialog, GWL_STYLE);
  LONG exStyle = GetWindowLongA(dialog, GWL_EXSTYLE);
  // A child dialog takes the client size as its full size and stays where it is.
  if (style & WS_CHILD) {
    SetWindowPos(dialog, nullptr, 0, 0, layout.clientSize.cx, layout.clientSize.cy,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    return;
  }
  RECT outer = {0, 0, layout.clientSize.cx, layout.clientSize.cy};
  AdjustWindowRectEx(&outer, static_cast<DWORD>(style), FALSE, static_cast<DWORD>(exStyle));
  // The adjusted left and top are usually negative, so the size is a difference: -3 to 403 gives a
  // width of 406.
  int w = outer.right - outer.left, h = outer.bottom - outer.top;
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
