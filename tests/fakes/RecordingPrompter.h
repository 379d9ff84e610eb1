#pragma once
// A plain prompter (no Qt) for the layers below the windows: every message box gets the same answer
// (and its check box the same tick) and is recorded; file dialogs are cancelled. Installs itself for
// its lifetime.
#include <string>
#include <vector>

#include "platform/Prompter.h"

namespace btd::testing {

class RecordingPrompter : public Prompter {
 public:
  RecordingPrompter() : previous_(SetPrompter(this)) {}
  ~RecordingPrompter() override { SetPrompter(previous_); }
  RecordingPrompter(const RecordingPrompter&) = delete;
  RecordingPrompter& operator=(const RecordingPrompter&) = delete;

  int MessageBox(const MessageBoxRequest& request) override {
    requests.push_back(request);
    texts.push_back(request.text);
    if (request.checked) {
      *request.checked = tick;
    }
    return answer;
  }
  bool FileDialog(const FileDialogRequest&, FileDialogResult*) override { return false; }

  int answer = IDOK;
  bool tick = false;
  std::vector<MessageBoxRequest> requests;
  std::vector<std::u16string> texts;

 private:
  Prompter* previous_;
};

}  // namespace btd::testing
