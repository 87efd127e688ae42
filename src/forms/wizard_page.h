// One named page of the wizard's notebook: a child dialog of the page template, shown one at a
// time in the notebook's place. The page's name, not its index, decides behaviour.
#pragma once

#include <string>

#include "controls/form.h"

namespace tw {

struct WizardPageInfo {
  const char* name;  // "Welcome", "License", ...
  int templateId;
  int headingId;  // 0 when the page has no heading
};

// The ten pages in their fixed order.
constexpr int kWizardPageCount = 10;
extern const WizardPageInfo kWizardPages[kWizardPageCount];

class WizardPage : public Form {
 public:
  // The page takes its place right after `after` in the wizard's tab order.
  void create(const WizardPageInfo& info, HWND wizard, HWND after, const RECT& place, HFONT headingFont);
  const std::string& name() const { return name_; }
  // The notebook's place and the heading's font, again after the wizard's DPI changed.
  void place(const RECT& place, HFONT headingFont);

 protected:
  void command(int id, int notification, HWND control) override;
  bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

 private:
  std::string name_;
  int headingId_ = 0;
};

}  // namespace tw
