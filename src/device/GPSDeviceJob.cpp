#include "device/GPSDeviceJob.h"

namespace btd {

unsigned DeviceResultStringId(int result) {
  switch (result) {
    case kDevicePortFailed:
      return 119;
    case kDeviceTimeout:
      return 120;
    case kDeviceReadFailed:
      return 122;
    case kDeviceStoreFailed:
      return 123;
    case kDeviceTempFileFailed:
      return 124;
    case kDeviceNoData:
      return 136;
    case kDeviceNotIdentified:
      return 259;
    case kDeviceEpoDownloadFailed:
      return 288;
    case kDeviceEpoPacketFailed:
      return 289;
    case kDeviceDestinationFailed:
      return 311;
    default:
      return 0;
  }
}

unsigned DeviceProgressCodeStringId(int code) { return DeviceProgressStringId(code); }

// Until the link operations land every job reports that no logger was reached.
int GPSDeviceJob::ReadReceiverSettings(GpsReceiverSettings&) { return kDevicePortFailed; }
int GPSDeviceJob::WriteReceiverSettings(const GpsReceiverSettings&) { return kDevicePortFailed; }
int GPSDeviceJob::QueryPasswordCheck(bool&) { return kDevicePortFailed; }
int GPSDeviceJob::SetPasswordCheck(const WideString&, const WideString&, bool) { return kDevicePortFailed; }
int GPSDeviceJob::VerifyPassword(const WideString&, const WideString&) { return kDevicePortFailed; }
int GPSDeviceJob::ChangePassword(const WideString&, const WideString&, const WideString&, const WideString&) {
  return kDevicePortFailed;
}
int GPSDeviceJob::ReadLogFormat(LogFormatFlags&) { return kDevicePortFailed; }
int GPSDeviceJob::WriteLogFormat(LogFormatFlags&, int) { return kDevicePortFailed; }
int GPSDeviceJob::WriteDeviceConfig(const DeviceInfo&) { return kDevicePortFailed; }
int GPSDeviceJob::ReadDeviceInfo(DeviceInfo&) { return kDevicePortFailed; }
int GPSDeviceJob::EraseLog() { return kDevicePortFailed; }
int GPSDeviceJob::ResetDevice() { return kDevicePortFailed; }
int GPSDeviceJob::DownloadLog(krnProject_C*, krnType_C*, PtrList&, int, DeviceInfo*, WideString* dumpPath) {
  if (dumpPath != nullptr) {
    dumpPath->Empty();
  }
  return kDevicePortFailed;
}
int GPSDeviceJob::QueryEpoStatus(EpoValidity&) { return kDevicePortFailed; }
int GPSDeviceJob::ClearEpo() { return kDevicePortFailed; }
int GPSDeviceJob::UpdateEpo(EpoValidity&) { return kDevicePortFailed; }

std::unique_ptr<DeviceProbe> GPSDeviceJob::OpenAndIdentify(int* result) {
  *result = kDevicePortFailed;
  return nullptr;
}

}  // namespace btd
