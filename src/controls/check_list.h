// A list box whose items carry a three-state check box: unchecked, checked, and greyed (chosen
// and fixed). The list box is owner-drawn (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS); an item's
// state is its item data, so another process can read it with LB_GETITEMDATA.
//
// The boxes are the system's own check-box images (the theme's when the application is
// themed), greyed being the disabled-checked look. Space toggles the selected item and a click
// on a box toggles that item; a toggle sends the parent WM_COMMAND with kCheckListToggled.
// Toggling cycles unchecked -> checked -> unchecked; a greyed item becomes checked, and an
// owner that keeps it fixed sets it greyed again on the notification.
#pragma once

#include <windows.h>

#include <string>

namespace tw {

enum class CheckState { Unchecked = 0, Checked = 1, Grayed = 2 };

constexpr int kCheckListItemHeight = 14;  // at 96 DPI, as the boxes' size
// The notification code of a toggle (clear of the list box's own LBN_ codes).
constexpr WORD kCheckListToggled = 0x0100;

// Sets the item height and the boxes' size for the DPI and takes over the list's keyboard and
// mouse input for the boxes; again when the DPI changes.
void checkListPrepare(HWND list, UINT dpi);
int checkListAdd(HWND list, const std::string& text, CheckState state);
CheckState checkListState(HWND list, int index);
void checkListSetState(HWND list, int index, CheckState state);
// The rectangle of an item's box, in the list's client coordinates; empty when no such item.
RECT checkListBoxRect(HWND list, int index);

// Draws one item; the parent calls it for WM_DRAWITEM of the list.
void checkListDrawItem(const DRAWITEMSTRUCT& item);

}  // namespace tw
