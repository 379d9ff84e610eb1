#include "device/LogFormatDevice.h"

namespace btd {

LogFormatDevice::~LogFormatDevice() = default;

namespace {

// The logger link's jobs. Choosing a model by hand needs the model select dialog, which the link does
// not have: it gives up.
class LinkLogFormatDevice : public LogFormatDevice {
 public:
  int ReadReceiverSettings(GPSDeviceJob& job, GpsReceiverSettings& settings) override {
    return job.ReadReceiverSettings(settings);
  }
  int ReadLogFormat(GPSDeviceJob& job, LogFormatFlags& flags) override { return job.ReadLogFormat(flags); }
  int WriteReceiverSettings(GPSDeviceJob& job, const GpsReceiverSettings& settings) override {
    return job.WriteReceiverSettings(settings);
  }
  int WriteLogFormat(GPSDeviceJob& job, LogFormatFlags& flags, int fixedFields) override {
    return job.WriteLogFormat(flags, fixedFields);
  }
  int SelectModel(GpsReceiverSettings&) override { return 2; }
};

LogFormatDevice* g_device = nullptr;

}  // namespace

LogFormatDevice& GetLogFormatDevice() {
  static LinkLogFormatDevice link;
  return g_device ? *g_device : link;
}

LogFormatDevice* SetLogFormatDevice(LogFormatDevice* device) {
  LogFormatDevice* old = g_device;
  g_device = device;
  return old;
}

}  // namespace btd
