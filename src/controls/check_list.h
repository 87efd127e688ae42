// A list box whose items carry a three-state check box: unchecked, checked, and greyed (chosen
// and fixed). The list box is owner-drawn (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS); an item's
// state is its item data, so another process can read it with LB_GETITEMDATA.
#pragma once

#include <windows.h>

#include <string>

namespace tw {

enum class CheckState { Unchecked = 0, Checked = 1, Grayed = 2 };

constexpr int kCheckListItemHeight = 14;

void checkListPrepare(HWND list);
int checkListAdd(HWND list, const std::string& text, CheckState state);
CheckState checkListState(HWND list, int index);
void checkListSetState(HWND list, int index, CheckState state);

// Draws one item; the parent calls it for WM_DRAWITEM of the list.
void checkListDrawItem(const DRAWITEMSTRUCT& item);

}  // namespace tw
