// A fresh work folder per test: the package goes into pkg\, the setup's TMP is tmp\.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui_driver.h"
#include "support/temp_folder.h"
#include "test_package.h"

namespace tw::test {

constexpr DWORD kStartTimeout = 20000;

class SetupFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  std::unique_ptr<SetupProcess> start(const std::string& exe, const std::vector<std::string>& args = {});
  // The main window and the wizard of the running setup, once shown.
  HWND waitMain(SetupProcess& p);
  HWND waitWizard(SetupProcess& p);
  // Every form and wizard page of the running setup made, hidden ones too: the setup makes
  // those its first page does not need once that page is drawn, or on first use.
  bool waitForms(SetupProcess& p);
  // Names directly inside the setup's TMP folder.
  std::vector<std::string> tmpEntries() const;
  std::vector<std::string> tmpEntriesStartingWith(const std::string& prefix) const;
  // Saves a picture into the build tree's screenshot folder; returns its path.
  std::string save(const RgbImage& image, const std::string& name) const;

  TempFolder work;
  std::string tmp;
  std::string pkg;
};

// A setup script from lines; each line ends with CR LF.
std::string script(const std::vector<std::string>& lines);

}  // namespace tw::test
