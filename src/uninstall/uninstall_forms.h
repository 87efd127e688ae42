// The uninstaller's two windows: the progress window (a status line, the item being removed and
// a gauge over the log's body) and the report, which asks (Yes/No) or tells (OK) with a
// headline and a scrolling list.
#pragma once

#include <string>
#include <utility>

#include "controls/form.h"
#include "uninstall/removal.h"

namespace tw {

class TfUnProgress : public Form, public RemovalView {
 public:
  void create(HWND owner);
  void setStatus(const std::string& text);
  void setDetail(const std::string& text) override;
  void setGauge(int position, int maximum) override;
  void processMessages() override;

 protected:
  void formCreate() override;
  // No close box: the removal runs to its end, so nothing is left half removed.
  bool formCloseQuery() override { return false; }
};

class TfUnReport : public Form {
 public:
  enum class Buttons { YesNo, Ok };
  enum class Icon { Information, Warning, Error };
  void create(HWND owner);
  // Shows the report modally; IDYES, IDNO or IDOK (the close box answers No, or OK).
  int showReport(const std::string& caption, const std::string& headline, const std::string& details, Buttons buttons,
                 Icon icon);
  // The captions of the three buttons, in the setup's language.
  void setButtonTexts(std::string yes, std::string no, std::string ok) {
    yes_ = std::move(yes);
    no_ = std::move(no);
    ok_ = std::move(ok);
  }

 protected:
  void command(int id, int notification, HWND control) override;
  bool formCloseQuery() override;

 private:
  Buttons buttons_ = Buttons::Ok;
  std::string yes_ = "&Yes", no_ = "&No", ok_ = "OK";
};

}  // namespace tw
