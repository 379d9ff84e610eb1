/*
 * Adds a queue for nested dialogs to those of ScriptedAnswers; each entry is a function that works
 * on the dialog object itself.
 */
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

namespace btd::testing {

ScriptedPrompter::ScriptedPrompter() : previous_(SetUiPrompter(this)) {}

ScriptedPrompter::~ScriptedPrompter() {
  SetUiPrompter(previous_);
  EXPECT_TRUE(dialogAnswers_.empty()) << dialogAnswers_.size() << " scripted dialog answer(s) unused";
}

void ScriptedPrompter::AnswerDialog(std::function<int(BtdDialog&)> handler) {
  dialogAnswers_.push_back(std::move(handler));
}

int ScriptedPrompter::RunDialog(BtdDialog& dialog) {
  dialogClasses.emplace_back(dialog.metaObject()->className());
  if (dialogAnswers_.empty()) {
    ADD_FAILURE() << "unscripted dialog " << dialog.metaObject()->className();
    return IDCANCEL;
  }
  // Taken off the queue before it runs, so a handler that opens a further dialog gets the next
  // entry, not itself.
  auto handler = std::move(dialogAnswers_.front());
  dialogAnswers_.pop_front();
  dialog.EnsureInitialized();
  int code = handler(dialog);
  // Keeps dialog.result() in step with the returned code.
  dialog.setResult(code);
  return code;
}

}  // namespace btd::testing
