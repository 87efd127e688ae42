/*
 * Compares the live dialogs of a process with the dialog templates stored in an executable. The
 * templates are read into a map by id, and the process's windows are gathered separately. A window
 * is paired with a template by its set of control ids alone, since nothing else here links the
 * two. Each pair is then measured in client coordinates against the template's lengths scaled from
 * 96 DPI.
 */
#include "form_layout_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "gui_driver.h"

namespace tw::test {

namespace {

BOOL CALLBACK collectDialog(HWND w, LPARAM out) {
  if (windowClass(w) == "#32770") reinterpret_cast<std::vector<HWND>*>(out)->push_back(w);
  return TRUE;
}

// The ids of the dialog's controls (its child dialogs, the wizard's pages, are none).
std::set<int> childIds(HWND dialog) {
  std::set<int> ids;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (windowClass(c) != "#32770") ids.insert(GetDlgCtrlID(c));
  }
  return ids;
}

// Templates named by a string are passed over, as the map is keyed by number; returning TRUE keeps
// the enumeration going.
BOOL CALLBACK collectTemplate(HMODULE module, LPCSTR, LPSTR name, LONG_PTR out) {
  if (IS_INTRESOURCE(name)) {
    int id = static_cast<int>(reinterpret_cast<UINT_PTR>(name));
    if (auto layout = readDialogLayout(module, id)) (*reinterpret_cast<std::map<int, DialogLayout>*>(out))[id] = *layout;
  }
  return TRUE;
}

}  // namespace

std::map<int, DialogLayout> dialogTemplates(const std::string& executable) {
  std::map<int, DialogLayout> all;
  HMODULE module = LoadLibraryExA(executable.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return all;
  EnumResourceNamesA(module, reinterpret_cast<LPCSTR>(RT_DIALOG), collectTemplate, reinterpret_cast<LONG_PTR>(&all));
  FreeLibrary(module);
  return all;
}

std::vector<HWND> dialogsOf(DWORD pid) {
  std::vector<HWND> dialogs;
  for (HWND top : topLevelWindows(pid, false)) {
    if (windowClass(top) != "#32770") continue;
    dialogs.push_back(top);
    // EnumChildWindows descends through all levels, so a page nested inside a form is found too,
    // listed after its top-level window.
    EnumChildWindows(top, collectDialog, reinterpret_cast<LPARAM>(&dialogs));
  }
  return dialogs;
}

HWND dialogOfTemplate(const std::vector<HWND>& dialogs, const DialogLayout& layout) {
  std::set<int> wanted;
  for (const DialogItemLayout& item : layout.items) wanted.insert(item.id);
  for (HWND d : dialogs) {
    // The sets must be equal: one control more or less rules a dialog out, while repeated ids
    // count once. The first match wins.
    if (childIds(d) == wanted) return d;
  }
  return nullptr;
}

RECT placeInDialog(HWND dialog, HWND control) {
  RECT r = windowRect(control);
  // The two points are the rectangle's corners, converted from screen coordinates.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void expectScaled(int actual, int at96, UINT dpi, const std::string& what) {
  // MulDiv rounds to nearest: 75 at 120 DPI gives 93.75, so 94, and 93 to 95 pass.
  int want = MulDiv(at96, static_cast<int>(dpi), 96);
  EXPECT_LE(std::abs(actual - want), 1) << what << ": " << actual << " for " << at96 << " at 96 DPI";
}

void expectFormsAt(DWORD pid, const std::map<int, DialogLayout>& templates, UINT dpi,
                   const std::function<bool(int, int)>& placedByTheForm) {
  std::vector<HWND> dialogs = dialogsOf(pid);
  for (const auto& [id, layout] : templates) {
    HWND dialog = dialogOfTemplate(dialogs, layout);
    // A failed ASSERT returns from this function, leaving the remaining templates unchecked.
    ASSERT_TRUE(dialog) << "template " << id;
    const std::string form = "template " + std::to_string(id);
    RECT client;
    GetClientRect(dialog, &client);
    expectScaled(client.right, layout.clientSize.cx, dpi, form + " width");
    expectScaled(client.bottom, layout.clientSize.cy, dpi, form + " height");
    for (const DialogItemLayout& item : layout.items) {
      if (placedByTheForm && placedByTheForm(id, item.id)) continue;
      HWND control = GetDlgItem(dialog, item.id);
      RECT r = placeInDialog(dialog, control);
      const std::string what = form + " control " + std::to_string(item.id);
      expectScaled(r.left, item.rect.left, dpi, what + " left");
      expectScaled(r.top, item.rect.top, dpi, what + " top");
      expectScaled(r.right, item.rect.right, dpi, what + " right");
      // A combo box's template height is its list's, dropped; the field's own is the font's.
      if (windowClass(control) != "ComboBox") expectScaled(r.bottom, item.rect.bottom, dpi, what + " bottom");
    }
  }
}

}  // namespace tw::test
