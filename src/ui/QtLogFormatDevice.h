#pragma once
// The Log Format Setting dialog's logger jobs with the model choice in the model select dialog.
#include "device/LogFormatDevice.h"

namespace btd {

class QtLogFormatDevice : public JobLogFormatDevice {
 public:
  // The model select dialog: IDOK scans again, anything else gives up.
  int SelectModel(GpsReceiverSettings& settings) override;
};

// Installs the process-wide QtLogFormatDevice (done at start) and returns the one installed before.
LogFormatDevice* InstallQtLogFormatDevice();

}  // namespace btd
