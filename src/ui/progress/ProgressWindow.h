#pragma once
// The progress window of long jobs. Jobs run on the GUI thread; the window lives there too and is
// driven through the UI yield hook that the job's progress callback (and every wait loop of the
// logger link) calls: it appears once the job has run 500 ms, is application-modal while shown, and
// lingers one second after the job. Cancel only sets a flag that the job reads.
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "device/progress/DeviceProgress.h"
#include "ui/common/BtdDialog.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace btd {

// Milliseconds for the window's delays; tests install a fake one.
class ProgressClock {
 public:
  virtual ~ProgressClock();
  virtual int64_t NowMs() = 0;
  virtual void SleepMs(int ms) = 0;
};
// Installs a clock (nullptr: the steady clock) and returns the one installed before.
ProgressClock* SetProgressClock(ProgressClock* clock);
ProgressClock& GetProgressClock();

// The dialog: caption, two lines, a bar and a button that cancels (it carries IDOK).
class CPDlg : public BtdDialog {
  Q_OBJECT

 public:
  explicit CPDlg(QWidget* parent = nullptr);

  bool IsCancelled() const { return cancelled_; }
  void ClearCancelled() { cancelled_ = false; }
  bool IsBusy() const { return busy_; }
  void SetBusy(bool busy) { busy_ = busy; }
  bool IsRunning() const { return running_; }
  void SetRunning(bool running) { running_ = running; }
  bool IsShowRequested() const { return showRequested_; }
  void SetShowRequested(bool requested) { showRequested_ = requested; }

  // True while the dialog's window exists: from its start until it ends.
  bool HasWindow() const { return hasWindow_; }
  // Creates the window: initialises the controls from the stored texts and shows it.
  void CreateWindow(bool modal);
  // Ends the window with a code (IDOK from the job's side, IDCANCEL from Esc and the close box).
  void EndWindow(int code);

  // "Please wait..." and "Cancel" in the UI language until a job sets its own.
  std::u16string caption;
  std::u16string buttonText;
  std::u16string line1;
  std::u16string line2;
  // Shown in line 2 once Cancel is pressed, when not empty: the button is disabled then, and the
  // job's later line-2 texts are kept but not shown.
  std::u16string cancellingText;

  QLabel* Line1() const { return line1_; }
  QLabel* Line2() const { return line2_; }
  QProgressBar* Bar() const { return bar_; }
  QPushButton* Button() const { return button_; }

  void reject() override;  // Esc and the close box: Cancel while the job runs (nothing without one)

 protected:
  void OnInitDialog() override;

 private:
  void OnCancelButton();

  QLabel* line1_;
  QLabel* line2_;
  QProgressBar* bar_;
  QPushButton* button_;
  bool cancelled_ = false;
  bool busy_ = false;
  bool running_ = false;
  bool showRequested_ = false;
  bool hasWindow_ = false;
};

// What a progress callback needs of the holder in its user data: cancel query, label line and bar
// position. The logger commands' callback takes it as its DeviceProgressTarget.
class ProgressHolder : public DeviceProgressTarget {
 public:
  ~ProgressHolder() override;
};

// Z-order targets and flags of ProgressWindow::SetWindowPos.
enum class WindowZ { kTop, kBottom };
enum : unsigned { SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2 };

class ProgressWindow : public ProgressHolder {
 public:
  ProgressWindow();
  ~ProgressWindow() override;
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  void SetCaption(const std::u16string& text);
  void SetCancelText(const std::u16string& text);
  // What line 2 says once Cancel is pressed (see CPDlg::cancellingText).
  void SetCancellingText(const std::u16string& text);
  void SetLabel(int line, const std::u16string& text) override;
  void SetPosRange(int position, int range);
  void SetPos(int position) override;
  void HideCancel();
  void Start();
  bool IsCancelled() override;
  void Collapse();
  void SetWindowPos(WindowZ insertAfter, int x, int y, int width, int height, unsigned flags);
  void EndAndWait();

  // Waits that long while the windows go on (the pause of the device commands after Start).
  static void Pause(int ms);
  // The yield hook: shows due windows, closes lingering ones, then lets Qt process events (user
  // input only while a progress window is shown; it is application-modal then).
  static void Yield();
  // Shows due windows and closes lingering ones, without processing events.
  static void Poll();
  // Makes Yield the UI yield hook (done on first use too).
  static void InstallYieldHook();
  // Windows not yet deleted (waiting, shown or lingering).
  static int LiveCount();
  // Hides every window and keeps those still in their delay from showing: done before each message
  // box, so that the message is on top and answers the mouse.
  static void CollapseAll();

  CPDlg* Dialog() const { return dlg_; }

 private:
  CPDlg* dlg_;
  int range_ = 100;
  bool cancelHidden_ = false;
};

// A holder of a CPDlg that only ever shows it modeless; updates touch the controls directly.
class ProgressSink : public ProgressHolder {
 public:
  ProgressSink();
  ~ProgressSink() override;
  ProgressSink(const ProgressSink&) = delete;
  ProgressSink& operator=(const ProgressSink&) = delete;

  void SetCaption(const std::u16string& text);
  void SetLabel(int line, const std::u16string& text) override;
  void SetPosRange(int position, int range);
  void SetPos(int position) override;
  void ShowModeless();
  bool IsCancelled() override;

  CPDlg* Dialog() const { return dlg_; }

 private:
  CPDlg* dlg_;
  int range_ = 100;
};

}  // namespace btd
