// TfTmp: the small "extracting temporary files" window of the start-up unpacking.
#pragma once

#include "controls/form.h"

namespace tw {

class TfTmp : public Form {
 public:
  void create(HWND owner);
  // The bar's maximum and position, repainted at once (the unpacking processes no messages).
  // Calls closer together than one screen frame are drawn together with the next one; a new
  // maximum, the start and the end of a file are always drawn.
  void setBar(int maximum, int position);

 protected:
  void formCreate() override;

 private:
  static constexpr DWORD kFrameInterval = 16;  // milliseconds: one frame of a 60 Hz screen
  DWORD lastShown_ = 0;
  int shownMaximum_ = -1;
};

}  // namespace tw
