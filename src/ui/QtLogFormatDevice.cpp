#include "ui/QtLogFormatDevice.h"

#include "ui/dlgGPSModelSelect.h"

namespace btd {

int QtLogFormatDevice::SelectModel(GpsReceiverSettings&) {
  dlgGPSModelSelect select;
  return select.DoModal();
}

LogFormatDevice* InstallQtLogFormatDevice() {
  static QtLogFormatDevice device;
  return SetLogFormatDevice(&device);
}

}  // namespace btd
