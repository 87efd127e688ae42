// A setup started from a script, with its wizard driven page by page.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "forms/control_ids.h"
#include "setup_fixture.h"
#include "wizard_driver.h"

namespace tw::test {

// The English table with some lines replaced, so that lines of the same English text can be
// told apart on the screen.
inline std::string languageWith(const std::map<int, std::string>& lines) {
  std::istringstream in(englishLanguage());
  std::string out, line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto it = lines.find(n);
    out += (it != lines.end() ? it->second : line) + "\r\n";
  }
  return out;
}

// Next and Cancel in their three pairs, each told apart.
inline const std::map<int, std::string> kMarkedCaptions = {
    {54, "&Next 54"}, {55, "&Cancel 55"}, {133, "&Next 133"}, {134, "&Cancel 134"}, {139, "&Finish 139"}};

class WizardFixture : public SetupFixture {
 protected:
  void run(const std::string& scriptText, const std::map<std::string, std::string>& entries = {},
           const std::map<int, std::string>& lines = kMarkedCaptions) {
    PackageSpec spec;
    spec.script = scriptText;
    spec.entries = entries;
    // Every package twpack builds carries the uninstaller, which the installation copies.
    spec.entries.emplace("unmtw32.ex_", "MZ: the uninstaller of the tests");
    spec.language = languageWith(lines);
    process = start(buildAppendedPackage(pkg, spec));
    HWND w = waitWizard(*process);
    ASSERT_TRUE(w);
    wizard = std::make_unique<WizardDriver>(w);
    ASSERT_TRUE(wizard->waitPage("Welcome"));
  }
  void TearDown() override {
    wizard.reset();
    if (process) process->kill();
  }

  std::string nextCaption() const { return wizard->text(IDC_WIZARD_BTNNEXT); }
  std::string cancelCaption() const { return wizard->text(IDC_WIZARD_BTNCANCEL); }
  bool nextEnabled() const { return isEnabled(wizard->control(IDC_WIZARD_BTNNEXT)); }
  bool backEnabled() const { return isEnabled(wizard->control(IDC_WIZARD_BTNBACK)); }
  // Waits until Next is enabled or disabled as asked.
  bool waitNextEnabled(bool enabled) const {
    return waitFor([&]() -> HWND { return nextEnabled() == enabled ? wizard->window() : nullptr; }, kStartTimeout) !=
           nullptr;
  }
  HWND waitClose() const {
    return waitFor([&] { return findWindowWithControl(process->pid(), IDC_CLOSE_BTNNO); }, kStartTimeout);
  }
  // Answers No in the cancel confirmation and waits until the wizard takes input again.
  void answerNo(HWND close) const {
    click(findControl(close, IDC_CLOSE_BTNNO));
    ASSERT_TRUE(waitFor([&]() -> HWND { return isVisible(close) ? nullptr : close; }, kStartTimeout));
    ASSERT_TRUE(wizard->waitActive());
  }

  std::unique_ptr<SetupProcess> process;
  std::unique_ptr<WizardDriver> wizard;
};

}  // namespace tw::test
