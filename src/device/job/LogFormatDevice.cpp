/*
 * Forwards each device call to the job the caller passes in, or to the command UI, and keeps the
 * one pointer that decides which implementation callers get.
 */
#include "device/job/LogFormatDevice.h"

#include "device/progress/CommandUi.h"

namespace btd {

LogFormatDevice::~LogFormatDevice() = default;

int JobLogFormatDevice::ReadReceiverSettings(GPSDeviceJob& job, GpsReceiverSettings& settings) {
  return job.ReadReceiverSettings(settings);
}

int JobLogFormatDevice::ReadLogFormat(GPSDeviceJob& job, LogFormatFlags& flags) { return job.ReadLogFormat(flags); }

int JobLogFormatDevice::WriteReceiverSettings(GPSDeviceJob& job, const GpsReceiverSettings& settings) {
  return job.WriteReceiverSettings(settings);
}

int JobLogFormatDevice::WriteLogFormat(GPSDeviceJob& job, LogFormatFlags& flags, int fixedFields) {
  return job.WriteLogFormat(flags, fixedFields);
}

int JobLogFormatDevice::SelectModel(GpsReceiverSettings&) { return GetCommandUi().RunModelSelect(); }

namespace {
// Not owned: nothing here deletes it, so an installed object must stay alive until it is replaced.
LogFormatDevice* g_device = nullptr;

}  // namespace

LogFormatDevice& GetLogFormatDevice() {
  // Holds no state of its own, so one instance serves all jobs.
  static JobLogFormatDevice link;
  return g_device ? *g_device : link;
}

// Passing the returned pointer back in restores the earlier choice, null included.
LogFormatDevice* SetLogFormatDevice(LogFormatDevice* device) {
  LogFormatDevice* old = g_device;
  g_device = device;
  return old;
}

}  // namespace btd
