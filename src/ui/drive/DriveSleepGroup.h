#pragma once
// The power-saving group of the drive settings dialogs: check box 1094, slider 1145 with its value label
// 1154 (a click opens the number pad), the caption 1153 where the dialog has one, the unit 1162 and the
// scale ends 1163 and 1164, which stay disabled. The delay is kept in seconds in the record; the group
// shows it in steps of secondsPerStep (60 for minutes, 1 for seconds).
#include <QPoint>
#include <QString>
#include <cstdint>

namespace btd {

class DriveConfigDialog;
class SystemCfg;

struct SleepGroupRange {
  int minimum;             // slider and pad, in steps
  int maximum;             // slider and pad, in steps
  int secondsPerStep;      // 60: minutes, 1: seconds
  bool padStartsAtSlider;  // the pad opens with the slider's position, else with 0
};

// The RK-5200KR and RK-5200MV group: 5 to 15 minutes, the pad opening at 0.
inline constexpr SleepGroupRange kSleepMinutes{5, 15, 60, false};
// The full settings editor's group: 10 to 900 seconds, the pad opening at the slider's position.
inline constexpr SleepGroupRange kSleepSeconds{10, 900, 1, true};

class DriveSleepGroup {
 public:
  DriveSleepGroup(DriveConfigDialog& dialog, SleepGroupRange range) : dialog_(dialog), range_(range) {}

  // Makes the controls from the origin (dialog units): the check box, below it the slider with the
  // scale ends under it and the value label with its unit beside it; the caption 1153 only when
  // caption is not empty. Wires the check box, the slider and the value label to the handlers below.
  void Build(QPoint origin, const QString& checkText, const QString& unitText, const QString& caption = QString());

  // Opening: the check box from powerSaving; label of the delay in whole steps; the slider (signals
  // blocked) at that position within its range, so that the label keeps a value the slider clamps.
  void Fill(const SystemCfg& record);
  // OK: powerSaving from the check box (1 or 0) and the slider's position in seconds through
  // SetSleepDelay, which refuses a delay outside 10 to 9999 seconds.
  void Store(SystemCfg& record) const;

  // The check box: the caption, value label, unit and slider follow it.
  void OnSleepAfterClicked();
  // A slider movement: the label shows the position as "%d".
  void OnSliderMoved(int position);
  // A click on the value label: the number pad in whole steps; on OK the slider takes the value
  // (truncated) and the label shows it as "%.0f".
  void OnValueLabelClicked();

  static constexpr int kCheckBox = 1094;
  static constexpr int kSlider = 1145;
  static constexpr int kCaption = 1153;
  static constexpr int kValueLabel = 1154;
  static constexpr int kUnit = 1162;
  static constexpr int kScaleLow = 1163;
  static constexpr int kScaleHigh = 1164;

 private:
  void EnableByCheck(bool on);

  DriveConfigDialog& dialog_;
  SleepGroupRange range_;
};

}  // namespace btd
