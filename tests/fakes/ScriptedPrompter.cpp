#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QString>

namespace btd::testing {

namespace {
std::string Narrow(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }
}  // namespace

ScriptedPrompter::ScriptedPrompter() : previous_(SetUiPrompter(this)) {}

ScriptedPrompter::~ScriptedPrompter() {
  SetUiPrompter(previous_);
  EXPECT_TRUE(messageAnswers_.empty()) << messageAnswers_.size() << " scripted message answer(s) unused";
  EXPECT_TRUE(fileAnswers_.empty()) << fileAnswers_.size() << " scripted file answer(s) unused";
  EXPECT_TRUE(dialogAnswers_.empty()) << dialogAnswers_.size() << " scripted dialog answer(s) unused";
}

void ScriptedPrompter::AnswerMessage(int answer, std::u16string expectText) {
  messageAnswers_.push_back(MessageAnswer{answer, std::move(expectText)});
}

void ScriptedPrompter::AnswerMessageTicked(int answer, std::u16string expectText) {
  messageAnswers_.push_back(MessageAnswer{answer, std::move(expectText), true});
}

void ScriptedPrompter::AnswerFile(std::vector<std::u16string> paths, int filterIndex) {
  fileAnswers_.push_back(FileAnswer{true, std::move(paths), filterIndex});
}

void ScriptedPrompter::CancelFile() { fileAnswers_.push_back(FileAnswer{false, {}, 1}); }

void ScriptedPrompter::AnswerDialog(std::function<int(BtdDialog&)> handler) {
  dialogAnswers_.push_back(std::move(handler));
}

int ScriptedPrompter::MessageBox(const MessageBoxRequest& request) {
  messages.push_back(request);
  if (messageAnswers_.empty()) {
    ADD_FAILURE() << "unscripted message box: " << Narrow(request.text);
    return CautiousAnswer(request.style);
  }
  MessageAnswer a = messageAnswers_.front();
  messageAnswers_.pop_front();
  if (!a.expectText.empty()) {
    EXPECT_EQ(Narrow(a.expectText), Narrow(request.text));
  }
  if (request.checked) {
    *request.checked = a.ticked;
  }
  EXPECT_TRUE(!a.ticked || !request.checkText.empty()) << "ticked a box without a check box";
  return a.answer;
}

bool ScriptedPrompter::FileDialog(const FileDialogRequest& request, FileDialogResult* out) {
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

int ScriptedPrompter::RunDialog(BtdDialog& dialog) {
  dialogClasses.emplace_back(dialog.metaObject()->className());
  if (dialogAnswers_.empty()) {
    ADD_FAILURE() << "unscripted dialog " << dialog.metaObject()->className();
    return IDCANCEL;
  }
  auto handler = std::move(dialogAnswers_.front());
  dialogAnswers_.pop_front();
  dialog.EnsureInitialized();
  int code = handler(dialog);
  dialog.setResult(code);
  return code;
}

}  // namespace btd::testing
