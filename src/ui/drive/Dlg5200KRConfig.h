#pragma once
// The settings dialog of the RK-5200KR drive logger: device name, GPS log rate, Bluetooth, buzzer,
// power saving with its delay in minutes, log start speed and time zone; the versions and memory use of
// the drive; factory reset and firmware update. OK writes CONFIG/SYSTEM.CFG and, when changed, the name.
#include "ui/drive/DriveConfigDialog.h"
#include "ui/drive/DriveSleepGroup.h"

namespace btd {

class Dlg5200KRConfig : public DriveConfigDialog {
  Q_OBJECT

 public:
  explicit Dlg5200KRConfig(QWidget* parent = nullptr);

  void OnOK() override;
  void OnFactoryReset();
  void OnLogStartClicked();
  void OnSleepMinutesClicked() { sleep_.OnValueLabelClicked(); }
  void OnSleepAfterClicked() { sleep_.OnSleepAfterClicked(); }

  static constexpr char16_t kModelName[] = u"RK-5200KR";

 protected:
  void OnInitDialog() override;

 private:
  DriveSleepGroup sleep_;
};

}  // namespace btd
