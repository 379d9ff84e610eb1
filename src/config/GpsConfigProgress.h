#pragma once
// The progress callback of the serial configuration dialogs.
#include "device/progress/DeviceProgress.h"

namespace btd {

// The same texts and answers as the command functions' callback; user is the dialog's progress
// window (a DeviceProgressTarget).
bool GpsConfigProgress(int position, void* user, int code, const DeviceProgressArgs& args);

}  // namespace btd
