#pragma once
// The command functions' window services on the real progress window and Qt's override cursor.
#include "device/progress/CommandUi.h"

namespace btd {

class QtCommandUi : public CommandUi {
 public:
  std::unique_ptr<CommandProgress> MakeProgress() override;
  void SetBusyCursor(bool on) override;
  int RunModelSelect() override;
  int SelectTracks(const std::vector<void*>& lines, unsigned promptId, std::vector<bool>* ticked) override;
};

// Installs the process-wide QtCommandUi (done at start).
void InstallQtCommandUi();

}  // namespace btd
