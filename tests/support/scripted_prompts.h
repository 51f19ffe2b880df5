// A Prompts for tests: records every message box, status text, view update
// and pump, and answers message boxes from a queue (Ok when it is empty).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "model/prompts.h"

namespace trelvo::test {

struct ShownMessage {
  std::string text;
  std::string caption;
  Icon icon = Icon::None;
  Buttons buttons = Buttons::Ok;
};

class ScriptedPrompts : public Prompts {
 public:
  std::vector<ShownMessage> messages;
  std::vector<std::string> statusTexts;
  std::vector<int> viewUpdates;  // hints, in order
  int pumps = 0;

  // Answers for the next message boxes, in order.
  std::deque<Answer> answers;
  // Called on every pump: lets a test act as a pumped message would.
  std::function<void()> onPump;

  Answer messageBox(std::string_view text, std::string_view caption, Icon icon,
                    Buttons buttons) override {
    messages.push_back({std::string(text), std::string(caption), icon, buttons});
    if (answers.empty()) return Answer::Ok;
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  void setStatusText(std::string_view text) override { statusTexts.emplace_back(text); }
  void updateAllViews(int hint) override { viewUpdates.push_back(hint); }
  void pumpMessages() override {
    ++pumps;
    if (onPump) onPump();
  }

  // The texts of all message boxes, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const ShownMessage& m : messages) out.push_back(m.text);
    return out;
  }
};

}  // namespace trelvo::test
