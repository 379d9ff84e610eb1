#pragma once
// The full settings editor of a drive logger's record: logging conditions, NMEA and G-mouse sentences,
// Bluetooth, DGPS, the G sensor with its keep-log mode, power saving, sleep mode, the ECO alarm with its
// four driving alarms, the thresholds and the time zone. Its texts are English in every UI language.
// Enable and coupling rules tie the controls together as the handlers below say; OK writes every field.
#include <array>
#include <memory>

#include "ui/drive/DriveAlarmBlock.h"
#include "ui/drive/DriveConfigDialog.h"
#include "ui/drive/DriveSleepGroup.h"

namespace btd {

class Dlg5200KRConfigTest : public DriveConfigDialog {
  Q_OBJECT

 public:
  explicit Dlg5200KRConfigTest(QWidget* parent = nullptr);
  ~Dlg5200KRConfigTest() override;

  void OnOK() override;
  // Restores the RK-5200KR default settings file after the confirmation.
  void OnFactoryReset();

  // The rules, as a click on the control or a change of the list's selection runs them.
  void OnLogEnable();
  void OnLogEveryTime();
  void OnLogOver();
  void OnLogEveryDistance();
  void OnGMouseEnable();
  void OnBluetooth();
  void OnPowerSaving();
  void OnEcoAlarm();
  void OnAlarmCheck(int block);  // 0 over speed, 1 under speed, 2 acceleration, 3 deceleration
  void ApplyKeepLogRule();
  void OnRateListChanged();    // 1070
  void OnBtRateListChanged();  // 1071
  void OnTimeListChanged();    // 1072
  // The number pads of the value labels, by the label's id.
  void OnValueLabelClicked(int id);

  DriveAlarmBlock& Alarm(int block) { return *alarms_[static_cast<size_t>(block)]; }

 protected:
  void OnInitDialog() override;

 private:
  void BuildControls();
  void FillTimeList();

  DriveSleepGroup sleep_;
  std::array<std::unique_ptr<DriveAlarmBlock>, 4> alarms_;
};

}  // namespace btd
