#pragma once
// The settings dialog of the DM-5300C drive logger: the ECO mode with its start speed, the sleep mode,
// four driving alarms (over speed, under speed, hard acceleration, hard braking) each with a speed and
// a time, and the time zone; the versions and memory use of the drive; restore defaults from the
// default settings file. OK writes CONFIG/SYSTEM.CFG. Its texts are fixed English texts.
#include <array>

#include "ui/drive/DriveAlarmBlock.h"
#include "ui/drive/DriveConfigDialog.h"

namespace btd {

class Dlg5300LJConfig : public DriveConfigDialog {
  Q_OBJECT

 public:
  explicit Dlg5300LJConfig(QWidget* parent = nullptr);

  void OnOK() override;
  void OnRestoreDefaults();
  void OnEcoClicked();
  void OnAlarmClicked(int alarm);
  void OnEcoStartClicked();

  enum Alarm { kOverSpeed, kUnderSpeed, kHardAcceleration, kHardBraking };
  DriveAlarmBlock& Block(int alarm) { return blocks_[alarm]; }

 protected:
  void OnInitDialog() override;

 private:
  std::array<DriveAlarmBlock, 4> blocks_;
};

}  // namespace btd
