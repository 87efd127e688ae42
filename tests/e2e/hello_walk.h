// A walk through a running setup's wizard as a user takes it: every page from Welcome to
// Complete with a screenshot of the screen on each, the user's fields filled in, the Custom
// type chosen, and every message of the installation run answered and noted. The demo and the
// GUI tests walk examples/hello this way.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "gui_driver.h"

namespace tw::test {

struct WalkPage {
  std::string name;        // "Welcome", ...
  std::string heading;     // the page's heading (or first text) as shown
  std::string screenshot;  // the file it was saved to
};

struct WalkResult {
  std::vector<WalkPage> pages;
  std::map<std::string, std::string> texts;  // per page, the text of its main control
  std::vector<std::string> messages;         // "title: text" of each message answered
  std::string error;                         // empty when the walk reached the end
  bool ended = false;                        // Finish ended the setup
  std::string progressScreenshot;            // the progress window during the run, when caught
};

struct WalkChoices {
  std::string userName = "Ann Example";
  std::string company = "Example Ltd";
  std::string destination;  // typed into the destination field
  bool customType = true;   // the Custom type chosen; else the Typical type stays
  bool launchProgram = false;  // Launch Program File checked on the Complete page
};

// Walks the wizard of the running setup; screenshots go into shotFolder as prefix + "-NN-page.png",
// the progress window's as prefix + "-progress.png" (named for the display's scale by
// scaledShotName). While the installation runs, a window that answers no message is kept open,
// so the run's announcement of changed environment variables waits on it for its time-out: the
// progress window is caught then, and the run shows that such a window holds it up no longer
// than that.
WalkResult walkWizard(SetupProcess& process, const WalkChoices& choices, const std::string& shotFolder,
                      const std::string& prefix);

}  // namespace tw::test
