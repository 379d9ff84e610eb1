#include "config/SerialEpoJobs.h"

#include "base/SettingsStore.h"
#include "device/progress/CommandUi.h"
#include "platform/UiText.h"

namespace btd {

SerialEpoJobs::~SerialEpoJobs() = default;

namespace {

// The logger link's device job.
class SerialLinkEpoJobs : public SerialEpoJobs {
 public:
  int QueryEpoStatus(GPSDeviceJob& job, EpoValidity& validity) override { return job.QueryEpoStatus(validity); }
  int UpdateEpo(GPSDeviceJob& job, EpoValidity& validity) override { return job.UpdateEpo(validity); }
  int ClearEpo(GPSDeviceJob& job) override { return job.ClearEpo(); }
};

SerialEpoJobs* g_jobs = nullptr;

}  // namespace

SerialEpoJobs& GetSerialEpoJobs() {
  static SerialLinkEpoJobs link;
  return g_jobs != nullptr ? *g_jobs : link;
}

SerialEpoJobs* SetSerialEpoJobs(SerialEpoJobs* jobs) {
  SerialEpoJobs* old = g_jobs;
  g_jobs = jobs;
  return old;
}

bool AgpsProgress(int position, void* user, int code, const DeviceProgressArgs& args) {
  if (code != kProgressHotStart) {
    return GpsCmdProgress(position, user, code, args);
  }
  auto* target = static_cast<DeviceProgressTarget*>(user);
  if (target != nullptr && target->IsCancelled()) {
    return false;
  }
  if (target != nullptr) {
    target->SetLabel(2, std::u16string());
    target->SetPos(position);
  }
  return true;
}

void StartAgpsProgress(CommandProgress& progress) {
  progress.SetCaption(LoadUiText(125));
  progress.SetCancelText(LoadUiText(61196));
  progress.SetLabel(1, LoadUiText(125));
  progress.SetPosRange(0, 100);
  progress.Start();
}

GPSDeviceJob MakeAgpsJob(DeviceProgressTarget* window) {
  GPSDeviceJob job;
  job.family = 5;
  job.autoScan = GetGPSAutoScan();
  job.progress.pos = 0;
  job.progress.max = 100;
  job.progress.callback = AgpsProgress;
  job.progress.user = window;
  job.comPort = GetGPSComPort();
  job.baud = 115200;
  return job;
}

}  // namespace btd
