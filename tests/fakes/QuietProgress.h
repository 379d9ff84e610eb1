#pragma once
// A command's progress window in a test that shows nothing: what the test decides is whether Cancel
// was pressed.
#include <string>

#include "device/progress/CommandUi.h"

namespace btd::testing {

class QuietProgress : public CommandProgress {
 public:
  void SetLabel(int, const std::u16string&) override {}
  void SetPos(int) override {}
  void SetCaption(const std::u16string&) override {}
  void SetCancelText(const std::u16string&) override {}
  void SetPosRange(int, int) override {}
  void Start() override {}
  void Collapse() override {}
  void EndAndWait() override {}
};

}  // namespace btd::testing
