#pragma once
// A logger that answers every read of the Log Format Setting dialog with its defaults, for the tests
// that open the dialog only to look at it.
#include "base/NarrowString.h"
#include "device/job/LogFormatDevice.h"
#include "platform/Prompter.h"

namespace btd {

class AnsweringLogger : public LogFormatDevice {
 public:
  AnsweringLogger() : previous_(SetLogFormatDevice(this)) {}
  ~AnsweringLogger() override { SetLogFormatDevice(previous_); }
  AnsweringLogger(const AnsweringLogger&) = delete;
  AnsweringLogger& operator=(const AnsweringLogger&) = delete;
  int ReadReceiverSettings(GPSDeviceJob&, GpsReceiverSettings& settings) override {
    settings.firmwareRelease = NarrowString("AXN_1.0-B_1.3_C01");
    settings.rateGga = 1;
    settings.rateRmc = 1;
    settings.fixIntervalMs = 1000;
    return 0;
  }
  int ReadLogFormat(GPSDeviceJob&, LogFormatFlags& flags) override {
    flags.SetFromMask(0x4003F | 0x20000);
    return 0;
  }
  int WriteReceiverSettings(GPSDeviceJob&, const GpsReceiverSettings&) override { return 0; }
  int WriteLogFormat(GPSDeviceJob&, LogFormatFlags&, int) override { return 0; }
  int SelectModel(GpsReceiverSettings&) override { return IDCANCEL; }

 private:
  LogFormatDevice* previous_;
};

}  // namespace btd
