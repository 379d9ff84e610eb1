#pragma once
// What the command functions need of the windows: a progress window for the job, the busy cursor,
// the model select dialog and the track selection. The UI installs its implementation at start;
// without one the commands run with a silent stand-in that is never cancelled, gives up at the model
// select and keeps every downloaded track.
#include <memory>
#include <string>
#include <vector>

#include "device/progress/DeviceProgress.h"

namespace btd {

// The progress window of one command; it is also the user data of the job's progress callback.
class CommandProgress : public DeviceProgressTarget {
 public:
  ~CommandProgress() override;
  virtual void SetCaption(const std::u16string& text) = 0;
  virtual void SetCancelText(const std::u16string& text) = 0;
  // The second line once Cancel has been pressed (the button is disabled then); none by default.
  virtual void SetCancellingText(const std::u16string& text);
  virtual void SetPosRange(int position, int range) = 0;
  virtual void Start() = 0;
  // Hides the window at once (before a message box of the command).
  virtual void Collapse() = 0;
  // Ends the window and waits until it has gone.
  virtual void EndAndWait() = 0;
  // Behind every other window (a dialog of the command goes over it) or back on top.
  virtual void SetOnTop(bool top);
  // Waits that long while the windows stay live.
  virtual void Pause(int ms);
  // A pause that runs while the caller goes on with work that sends nothing: BeginPause starts it,
  // FinishPause waits for what is left of it (nothing once it is over or when none was begun).
  virtual void BeginPause(int ms);
  virtual void FinishPause();

 private:
  int pendingPauseMs_ = 0;
};

class CommandUi {
 public:
  virtual ~CommandUi();
  virtual std::unique_ptr<CommandProgress> MakeProgress() = 0;
  virtual void SetBusyCursor(bool on) = 0;
  // The model select dialog after a scan that found no logger: IDOK scans again, IDCANCEL gives up,
  // other answers ask again.
  virtual int RunModelSelect();
  // The track selection over the lines (krnLine_C*) with the prompt of the string id: IDOK with the
  // ticks in list order, or another answer.
  virtual int SelectTracks(const std::vector<void*>& lines, unsigned promptId, std::vector<bool>* ticked);
};

// The installed one, or the stand-in.
CommandUi& GetCommandUi();
// Installs one (nullptr: the stand-in) and returns the one installed before (nullptr for the
// stand-in).
CommandUi* SetCommandUi(CommandUi* ui);

// The busy cursor for a scope.
class CommandBusyCursor {
 public:
  CommandBusyCursor() { GetCommandUi().SetBusyCursor(true); }
  ~CommandBusyCursor() { GetCommandUi().SetBusyCursor(false); }
  CommandBusyCursor(const CommandBusyCursor&) = delete;
  CommandBusyCursor& operator=(const CommandBusyCursor&) = delete;
};

}  // namespace btd
