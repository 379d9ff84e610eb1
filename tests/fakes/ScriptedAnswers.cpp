/*
 * The test fills two separate queues, so the order of message boxes relative to file dialogs is
 * not checked. A prompter's overrides lead to NextMessage and NextFile, which record the request
 * before they look for an answer, so unscripted requests are recorded too. Whatever is still
 * queued is reported by the destructor.
 */
#include "ScriptedAnswers.h"

#include <gtest/gtest.h>

#include "fakes/TestText.h"

namespace btd::testing {

namespace {
std::string Narrow(const std::u16string& s) { return Utf8(s); }
}  // namespace

ScriptedAnswers::~ScriptedAnswers() {
  EXPECT_TRUE(messageAnswers_.empty()) << messageAnswers_.size() << " scripted message answer(s) unused";
  EXPECT_TRUE(fileAnswers_.empty()) << fileAnswers_.size() << " scripted file answer(s) unused";
}

void ScriptedAnswers::AnswerMessage(int answer, std::u16string expectText) {
  messageAnswers_.push_back(MessageAnswer{answer, std::move(expectText)});
}

void ScriptedAnswers::AnswerMessageTicked(int answer, std::u16string expectText) {
  messageAnswers_.push_back(MessageAnswer{answer, std::move(expectText), true});
}

void ScriptedAnswers::AnswerFile(std::vector<std::u16string> paths, int filterIndex) {
  fileAnswers_.push_back(FileAnswer{true, std::move(paths), filterIndex});
}

// The filter index 1 is only a filler: NextFile returns before reading it and leaves out
// untouched.
void ScriptedAnswers::CancelFile() { fileAnswers_.push_back(FileAnswer{false, {}, 1}); }

int ScriptedAnswers::NextMessage(const MessageBoxRequest& request) {
  messages.push_back(request);
  if (messageAnswers_.empty()) {
    ADD_FAILURE() << "unscripted message box: " << Narrow(request.text);
    return CautiousAnswer(request.style);
  }
  MessageAnswer a = messageAnswers_.front();
  messageAnswers_.pop_front();
  // An empty expectText means no check, so a script cannot demand an empty message text.
  if (!a.expectText.empty()) {
    EXPECT_EQ(Narrow(a.expectText), Narrow(request.text));
  }
  // Written for an unticked answer too, so false replaces whatever the caller had preset.
  if (request.checked) {
    *request.checked = a.ticked;
  }
  EXPECT_TRUE(!a.ticked || !request.checkText.empty()) << "ticked a box without a check box";
  return a.answer;
}

bool ScriptedAnswers::NextFile(const FileDialogRequest& request, FileDialogResult* out) {
  fileRequests.push_back(request);
  if (fileAnswers_.empty()) {
    ADD_FAILURE() << "unscripted file dialog";
    return false;
  }
  FileAnswer a = fileAnswers_.front();
  fileAnswers_.pop_front();
  if (!a.ok) {
    return false;
  }
  out->paths = a.paths;
  out->filterIndex = a.filterIndex;
  return true;
}

ScriptedPlatformPrompter::ScriptedPlatformPrompter() : previous_(SetPrompter(this)) {}

// This body runs before the ScriptedAnswers destructor, so the former prompter is back before
// leftover answers are reported.
ScriptedPlatformPrompter::~ScriptedPlatformPrompter() { SetPrompter(previous_); }

}  // namespace btd::testing
