#pragma once
// What the Log Format Setting dialog needs of the logger: its four device jobs (receiver settings
// and log format, read and written) and the model choice when no logger answered. Each job opens
// the port (scanning when the job asks), identifies the logger, runs, closes the port and returns
// a device result code. Tests install a fake in place of the logger link.
#include "device/job/GPSDeviceJob.h"
#include "device/records/GpsReceiverSettings.h"
#include "log/LogFormatFlags.h"

namespace btd {

class LogFormatDevice {
 public:
  virtual ~LogFormatDevice();
  virtual int ReadReceiverSettings(GPSDeviceJob& job, GpsReceiverSettings& settings) = 0;
  // Fills the flags from the logger's mask (only on success).
  virtual int ReadLogFormat(GPSDeviceJob& job, LogFormatFlags& flags) = 0;
  virtual int WriteReceiverSettings(GPSDeviceJob& job, const GpsReceiverSettings& settings) = 0;
  // fixedFields 1 first sets the always-logged flags of the set; then the set's mask is written.
  virtual int WriteLogFormat(GPSDeviceJob& job, LogFormatFlags& flags, int fixedFields) = 0;
  // Lets the user choose the logger's model after a failed identification; IDOK (1): scan again,
  // IDCANCEL (2): give up.
  virtual int SelectModel(GpsReceiverSettings& settings) = 0;
};

// The four jobs over GPSDeviceJob (each a whole round trip to the logger); the model choice is the
// command functions' model select dialog.
class JobLogFormatDevice : public LogFormatDevice {
 public:
  int ReadReceiverSettings(GPSDeviceJob& job, GpsReceiverSettings& settings) override;
  int ReadLogFormat(GPSDeviceJob& job, LogFormatFlags& flags) override;
  int WriteReceiverSettings(GPSDeviceJob& job, const GpsReceiverSettings& settings) override;
  int WriteLogFormat(GPSDeviceJob& job, LogFormatFlags& flags, int fixedFields) override;
  int SelectModel(GpsReceiverSettings& settings) override;
};

// The installed one, or the logger link's (a JobLogFormatDevice).
LogFormatDevice& GetLogFormatDevice();
// Installs one (nullptr: the logger link's) and returns the one installed before.
LogFormatDevice* SetLogFormatDevice(LogFormatDevice* device);

}  // namespace btd
