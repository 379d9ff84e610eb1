#pragma once
// What every drive-logger settings dialog does with its version labels and its memory display.
#include <string>
#include <string_view>

#include "config/DeviceSys.h"

class QLabel;
class QProgressBar;

namespace btd {

// Reads CONFIG/DEVICE.SYS of the drive and sets each label whose key was found (a null label is
// skipped); the other labels keep their texts. Returns the kept version texts.
DeviceVersions ReadDeviceVersions(std::u16string_view driveRoot, QLabel* bootloader, QLabel* bluetooth,
                                  QLabel* firmware, QLabel* serialNumber);

// Gives the bar the range 0 to 1000 and the used share, and the label the percent through the format
// (string 529 "Used Memory:   %3.0f %%" when none is given). When the drive's size is unknown the bar
// stands at 0 and the label keeps its text.
void ShowMemoryUse(std::u16string_view driveRoot, QLabel* label, QProgressBar* bar,
                   std::u16string format = std::u16string());

}  // namespace btd
