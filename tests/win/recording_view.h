// A view of the installation run without a window, for driving phases on the real system: it
// records every text, gauge move and message, answers each message from a script of answers
// (the message's default otherwise) and can confirm a cancel at a chosen message pump.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "install/install_context.h"
#include "install/install_view.h"

namespace tw::test {

class RecordingView : public InstallView {
 public:
  explicit RecordingView(ProgressState& state) : state_(state) {}

  void setStatus(const std::string& text) override { statuses.push_back(text); }
  void setDetail(const std::string& text) override { details.push_back(text); }
  void setGaugeMax(int32_t m) override { max = m; }
  void setGaugePosition(int32_t p) override { position = p < 0 ? 0 : (p > max ? max : p); }
  int32_t gaugePosition() const override { return position; }
  void setGaugeTimer(bool) override {}
  void repaintGauge() override {}
  void update() override {}
  void processMessages() override {
    ++pumps;
    if (cancelAtPump && pumps == cancelAtPump) state_.CancelRequested = true;
  }
  MessageAnswer showMessage(const RunMessage& m) override {
    messages.push_back(m);
    auto it = answers.find(m.id);
    if (it == answers.end() || it->second.empty()) return m.defaultAnswer;
    MessageAnswer a = it->second.front();
    it->second.pop_front();
    return a;
  }
  void askFileExists(const std::string&) override {}
  void proposeRestart() override {}
  void closeDownSetup() override { closedDown = true; }
  void runCompleted() override { completed = true; }

  // The ids of the messages shown, in order.
  std::vector<RunMessageId> messageIds() const {
    std::vector<RunMessageId> ids;
    for (const RunMessage& m : messages) ids.push_back(m.id);
    return ids;
  }

  std::vector<std::string> statuses, details;
  std::vector<RunMessage> messages;
  std::map<RunMessageId, std::deque<MessageAnswer>> answers;
  int32_t max = 1;
  int32_t position = 0;
  int pumps = 0;
  int cancelAtPump = 0;  // the pump at which the user confirms a cancel; 0: never
  bool closedDown = false;
  bool completed = false;

 private:
  ProgressState& state_;
};

}  // namespace tw::test
