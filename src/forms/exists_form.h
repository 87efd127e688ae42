// TfExists: what to do with a file that already exists at its target. The answer goes into
// the progress window's ExistsAnswer, OverwriteAll and SkipAll.
#pragma once

#include "controls/form.h"

namespace tw {

struct Forms;

class TfExists : public Form {
 public:
  explicit TfExists(Forms& forms) : forms_(forms) {}
  void create(HWND owner);
  void btnOverwriteClick();
  void btnSkipClick();
  void btnOverwriteAllClick();
  void btnSkipAllClick();
  void btnCancelClick();

 protected:
  void command(int id, int notification, HWND control) override;

 private:
  Forms& forms_;
};

}  // namespace tw
