#pragma once
// The settings dialog of the RK-640KR drive logger: the GPS update rate and the buzzer, the versions of
// the drive, factory reset and firmware update. Its sentence boxes and time-zone list are never shown,
// yet they are filled when it opens and stored on OK: the sentence bits of the G-mouse byte go into the
// NMEA byte as well, and the rate into all three interval fields.
#include "ui/drive/DriveConfigDialog.h"

namespace btd {

class Dlg640KRConfig : public DriveConfigDialog {
  Q_OBJECT

 public:
  explicit Dlg640KRConfig(QWidget* parent = nullptr);

  void OnOK() override;
  void OnFactoryReset();

  static constexpr char16_t kModelName[] = u"RK-640KR";

 protected:
  void OnInitDialog() override;
};

}  // namespace btd
