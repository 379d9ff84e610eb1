#pragma once
// The "GPS Log Setting" group that the serial settings dialog and the tabbed pages share: the three
// criteria with the logger's status column, and the Smart Log rule texts with their two speed
// sliders, only one of the two sets visible at a time.
#include <span>

class QGroupBox;
class QWidget;

namespace btd {

class BtdDialog;

enum SerialLogControl : int {
  kLogGroup = 1184,
  kSmartLogBox = 1056,
  kCriteriaLabel = 1285,
  kTimeCheck = 1185,
  kDistanceCheck = 1275,
  kSpeedCheck = 1277,
  kTimeEdit = 1180,
  kDistanceEdit = 1181,
  kSpeedEdit = 1278,
  kTimeUnit = 1186,
  kDistanceUnit = 1188,
  kSpeedUnit = 1279,
  kStatusLabel = 1301,
  kStatusTime = 1302,
  kStatusDistance = 1303,
  kStatusSpeed = 1304,
  kStatusTimeUnit = 1187,
  kStatusDistanceUnit = 1189,
  kStatusSpeedUnit = 1280,
  kSmartRuleLow = 1356,
  kSmartRuleMid = 1357,
  kSmartRuleHigh = 1358,
  kLowSpeedLabel = 1360,
  kHighSpeedLabel = 1361,
  kLowSpeedSlider = 1355,
  kHighSpeedSlider = 1354,
  kLowSpeedValue = 1362,
  kHighSpeedValue = 1363,
  kBuzzerBox = 1035,
  kVibrationBox = 1036,
};

// What Smart Log hides (the criteria with their status column) and what it shows.
inline constexpr int kCriteriaControls[] = {kTimeCheck,      kDistanceCheck,      kSpeedCheck,   kTimeEdit,
                                            kTimeUnit,       kDistanceEdit,       kDistanceUnit, kSpeedEdit,
                                            kSpeedUnit,      kStatusLabel,        kStatusTime,   kStatusTimeUnit,
                                            kStatusDistance, kStatusDistanceUnit, kStatusSpeed,  kStatusSpeedUnit};
inline constexpr int kSmartLogControls[] = {kSmartRuleLow,    kSmartRuleMid,   kSmartRuleHigh,
                                            kLowSpeedLabel,   kHighSpeedLabel, kLowSpeedSlider,
                                            kHighSpeedSlider, kLowSpeedValue,  kHighSpeedValue};

inline constexpr int kLowSpeedMin = 3;
inline constexpr int kLowSpeedMax = 14;
inline constexpr int kHighSpeedMin = 20;
inline constexpr int kHighSpeedMax = 119;

struct LogGroupParts {
  bool criteria = true;   // the criteria rows and the status column
  bool buzzer = true;     // "Turn on buzzer"
  bool vibration = true;  // "Trun on vibration sensor"
};

// Builds the group with its controls (named "c<id>") inside owner; the sliders have their ranges.
QGroupBox* BuildLogGroup(QWidget* owner, const LogGroupParts& parts);

// The rule and speed texts from the two slider positions.
void UpdateSmartLogLabels(const BtdDialog& dialog);
// Shows or hides the controls of the list that the dialog has.
void ShowControls(const BtdDialog& dialog, std::span<const int> ids, bool show);
// Smart Log on: its rules and sliders instead of the criteria; off the other way round.
void ShowSmartLogControls(const BtdDialog& dialog, bool on);
// The static texts of the group (ids 156, 404, 267, 157, 350, 265, 158, 160, 268, 291, 442, 443).
void SetLogGroupTexts(const BtdDialog& dialog);

// The two speed sliders with their ranges (3..14 and 20..119 km/h, a tick every 1) at these positions,
// then their rule texts.
void SetSpeedSliders(const BtdDialog& dialog, int low, int high);

// A check box's state; false for one the dialog does not have.
bool IsBoxChecked(const BtdDialog& dialog, int id);
void SetBoxChecked(const BtdDialog& dialog, int id, bool on);

// An edit's text as a decimal integer; 0 when it is empty or no number.
int EditNumber(const BtdDialog& dialog, int id);

}  // namespace btd
