// TfTmp: the small "extracting temporary files" window of the start-up unpacking.
#pragma once

#include "controls/form.h"

namespace tw {

class TfTmp : public Form {
 public:
  void create(HWND owner);
  // The bar's maximum and position, repainted at once (the unpacking processes no messages).
  void setBar(int maximum, int position);

 protected:
  void formCreate() override;

 private:
  static constexpr DWORD kShowInterval = 40;  // milliseconds
  DWORD lastShown_ = 0;
};

}  // namespace tw
