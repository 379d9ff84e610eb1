#pragma once
// One driving-alarm block of the ECO alarm (over speed, under speed, rapid acceleration, rapid
// deceleration) as the full settings editor and the DM-5300C dialog build it: a check box, a group box,
// a speed slider in tenths of km/h and a time slider in seconds, each with a value label (a click opens
// the number pad), their captions and scale ends. The ranges and the values an unchecked block stores
// differ between the dialogs and are given as parameters.
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>

namespace btd {

class DriveConfigDialog;

struct AlarmBlockIds {
  int check;
  int group;
  int speedSlider;
  int speedLabel;
  int timeSlider;
  int timeLabel;
  int speedCaption;  // "Speed"
  int speedUnit;     // "km/h"
  int timeCaption;   // "Time"
  int timeUnit;      // "Secs"
  int scale[4];      // speed low, speed high, time low, time high
};

// The ids of the four blocks, the same in every dialog that has them.
inline constexpr AlarmBlockIds kOverSpeedAlarmIds{
    1150, 1104, 1099, 1126, 1102, 1127, 1101, 1161, 1103, 1167, {1165, 1166, 1168, 1169}};
inline constexpr AlarmBlockIds kUnderSpeedAlarmIds{
    1170, 1108, 1100, 1130, 1106, 1131, 1105, 1171, 1107, 1172, {1173, 1174, 1175, 1176}};
inline constexpr AlarmBlockIds kRapidAccelAlarmIds{
    1177, 1113, 1109, 1132, 1111, 1133, 1110, 1179, 1112, 1180, {1182, 1183, 1185, 1186}};
inline constexpr AlarmBlockIds kRapidDecelAlarmIds{
    1178, 1118, 1114, 1134, 1116, 1135, 1115, 1189, 1117, 1192, {1187, 1188, 1190, 1191}};

struct AlarmBlockRanges {
  int speedMax;  // speed slider's upper end, tenths of km/h
  int timeMax;   // time slider's upper end, seconds
  // Opening: true for the acceleration blocks (checked by a threshold above 0; ranges from 1 when
  // checked; an unchecked block shows 0.0 and 0 with both sliders at 0; its group box follows the ECO
  // alarm), false for the speed blocks (both labels from the record; the group box stays disabled).
  bool thresholdStyle;
  // Opening: the sliders' lower end is 1 when the block is checked (else 0 until the box is clicked).
  bool lowerEndFollowsCheck;
  float padSpeedMin;  // km/h; the over-speed block takes the ECO start speed instead (speedFloor)
  float padSpeedMax;
  float padTimeMin;
  float padTimeMax;
  bool padStartsAtSlider;  // the pads open with the slider's value, else with 0
  uint32_t uncheckedTime;  // the time an unchecked block stores (1 for the speed alarms, 0 for the others)
};

class DriveAlarmBlock {
 public:
  DriveAlarmBlock(DriveConfigDialog& dialog, AlarmBlockIds ids, AlarmBlockRanges ranges)
      : dialog_(dialog), ids_(ids), ranges_(ranges) {}

  // The over-speed block: the speed never goes below this (the ECO start speed in km/h): the slider is
  // raised to it and the pad starts its range there.
  void SetSpeedFloor(std::function<double()> floor) { floor_ = std::move(floor); }

  // Makes the controls in a frame of 150 x 64 dialog units from the origin and wires the check box, both
  // sliders and both value labels to the handlers below. The texts: the check box, the group box title
  // and the four scale ends.
  void Build(QPoint origin, const QString& checkText, const QString& groupTitle, const QString scaleTexts[4]);
  // The block's texts in the UI language: its check box and group title by string id, the row
  // captions and the time unit.
  void LoadTexts(unsigned checkText, unsigned groupTitle);

  // Opening from the record's pair, with the ECO alarm's state.
  void Fill(float speed, uint32_t time, bool ecoOn);
  // The alarm rule on a click of the check box: both sliders from c (1 when checked, else 0) to their
  // upper end at position c, both labels "1" or "0"; sliders, captions, labels and group box enabled when
  // the box and the ECO alarm are checked.
  void OnCheckClicked(bool ecoOn);
  // The ECO alarm's enabling of the check box.
  void EnableCheck(bool ecoOn);

  void OnSpeedSliderMoved(int position);
  void OnTimeSliderMoved(int position);
  void OnSpeedLabelClicked();
  void OnTimeLabelClicked();
  // The speed slider (quietly) at kmh x 10 and the speed label showing the text, as the ECO start
  // speed's pad moves the over-speed speed up to it.
  void SetSpeed(double kmh, const QString& text);
  int SpeedPosition() const;

  bool Checked() const;
  // OK: when checked, the speed label as a decimal number and the time label as a whole number; else 0
  // and the unchecked time. Both go through the record's range-checked setters.
  float StoredSpeed() const;
  uint32_t StoredTime() const;

  const AlarmBlockIds& Ids() const { return ids_; }

 private:
  void EnableParts(bool on);

  DriveConfigDialog& dialog_;
  AlarmBlockIds ids_;
  AlarmBlockRanges ranges_;
  std::function<double()> floor_;
};

}  // namespace btd
