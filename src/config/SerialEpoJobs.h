#pragma once
// The assisted-GPS operations of a serial logger's device job, as the automatic update and the
// assisted-GPS dialog call them: by default the logger link's device job; tests install their own.
#include "device/job/GPSDeviceJob.h"
#include "device/progress/DeviceProgress.h"
#include "device/records/EpoValidity.h"

namespace btd {

class CommandProgress;

class SerialEpoJobs {
 public:
  virtual ~SerialEpoJobs();
  // Each returns a device result code (GPSDeviceJob's DeviceResult).
  virtual int QueryEpoStatus(GPSDeviceJob& job, EpoValidity& validity) = 0;
  virtual int UpdateEpo(GPSDeviceJob& job, EpoValidity& validity) = 0;
  virtual int ClearEpo(GPSDeviceJob& job) = 0;
};

// The installed one, or the logger link's.
SerialEpoJobs& GetSerialEpoJobs();
// Installs one (nullptr: the logger link's) and returns the one installed before (nullptr for the
// logger link's).
SerialEpoJobs* SetSerialEpoJobs(SerialEpoJobs* jobs);

// The progress callback of the assisted-GPS jobs; user is a DeviceProgressTarget (the progress window).
// As GpsCmdProgress, except that code 113 shows an empty line.
bool AgpsProgress(int position, void* user, int code, const DeviceProgressArgs& args);

// The window every assisted-GPS job runs under: caption and line 1 string 125, Cancel text 61196,
// range 0 to 100, started.
void StartAgpsProgress(CommandProgress& progress);
// The job: family 5, the stored GPSAutoScan and GPSComPort, 115200 baud, progress 0 to 100 through
// AgpsProgress into the window.
GPSDeviceJob MakeAgpsJob(DeviceProgressTarget* window);

}  // namespace btd
