#pragma once
// The settings dialog of the RK-5200MV drive logger: device name, the record conditions (log every N
// seconds, log over a speed, log every N meters), G sensor, Bluetooth, buzzer, sleep after N minutes and
// the time zone; the versions and memory use of the drive; factory reset and firmware update. OK writes
// CONFIG/SYSTEM.CFG and, when changed, the name.
#include "ui/drive/DriveConfigDialog.h"
#include "ui/drive/DriveSleepGroup.h"

namespace btd {

class Dlg5200MVConfig : public DriveConfigDialog {
  Q_OBJECT

 public:
  explicit Dlg5200MVConfig(QWidget* parent = nullptr);

  void OnOK() override;
  void OnFactoryReset();
  // The interval list's selection moved to the entry at position.
  void OnIntervalSelected(int position);
  void OnLogEveryClicked();
  void OnLogOverClicked();
  void OnLogDistanceClicked();
  void OnLogOverSpeedLabelClicked();
  void OnLogDistanceLabelClicked();

  static constexpr char16_t kModelName[] = u"RK-5200MV";

 protected:
  void OnInitDialog() override;

 private:
  void FillIntervalList();
  void AskValueLabel(int id, float maximum);

  DriveSleepGroup sleep_;
};

}  // namespace btd
