// Reads our dialog templates (DIALOGEX resources). Our .rc files give every position and size
// in pixels, not dialog units; a form re-applies them at creation with applyPixelLayout.
//
// DLGTEMPLATEEX, as the resource compiler writes it (all fields little-endian, WORD-aligned):
//   WORD dlgVer (1), WORD signature (0xFFFF), DWORD helpID, DWORD exStyle, DWORD style,
//   WORD cDlgItems, short x, y, cx, cy, menu (sz_Or_Ord), class (sz_Or_Ord), title (WCHAR[]),
//   [if DS_SETFONT: WORD pointsize, WORD weight, BYTE italic, BYTE charset, WCHAR typeface[]]
// then cDlgItems items, each DWORD-aligned:
//   DWORD helpID, DWORD exStyle, DWORD style, short x, y, cx, cy, DWORD id,
//   class (sz_Or_Ord), title (sz_Or_Ord), WORD extraCount, extraCount bytes
// sz_Or_Ord: 0x0000 = none, 0xFFFF followed by an ordinal WORD, else a 0-terminated WCHAR string.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace tw {

struct DialogItemLayout {
  int id = 0;
  RECT rect = {};  // pixels, in the dialog's client area
};

// The template's font (DS_SETFONT), for making it anew at another DPI.
struct DialogFont {
  int points = 0;  // 0: the template names none
  int weight = FW_NORMAL;
  BYTE italic = 0;
  BYTE charset = DEFAULT_CHARSET;
  std::wstring face;
};

struct DialogLayout {
  DWORD style = 0;
  SIZE clientSize = {};  // pixels at 96 DPI
  DialogFont font;
  std::vector<DialogItemLayout> items;
};

// nullopt when the resource is absent or not a DIALOGEX template.
std::optional<DialogLayout> readDialogLayout(HINSTANCE instance, int templateId);

// Moves every control of the template to its pixel rectangle scaled from 96 DPI to `dpi` and
// gives the dialog its client size likewise; a DS_CENTER dialog is centred again afterwards.
void applyPixelLayout(HWND dialog, const DialogLayout& layout, UINT dpi);

// The template's font at the DPI; nullptr when the template names none.
HFONT createDialogFont(const DialogFont& font, UINT dpi);

}  // namespace tw
