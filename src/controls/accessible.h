// What a screen reader is told of our own controls (MSAA): each answers WM_GETOBJECT for its
// client area with an object that speaks its role, name, state and value, and leaves the rest
// (place, parent, navigation) to the system's standard object for the window.
#pragma once

#include <windows.h>

namespace tw {

enum class AccessibleKind {
  Label,      // a text: its name is the text
  Picture,    // a graphic: named as its form is
  Gauge,      // a progress bar: named by the label before it (else as its form), valued in percent
  CheckList,  // a list whose items are check boxes: checked, unchecked, or checked and unavailable
};

// Tells a reader that the control's value (a gauge) or an item's state (child > 0) changed.
void notifyValueChange(HWND window);
void notifyStateChange(HWND window, int child);

// The answer to WM_GETOBJECT for the window, or 0 for objects other than the client's (the
// caller then passes the message on).
LRESULT answerGetObject(HWND window, WPARAM wParam, LPARAM lParam, AccessibleKind kind);

}  // namespace tw
