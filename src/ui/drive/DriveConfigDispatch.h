#pragma once
// The drive road of Configure: the settings dialog of the drive logger's model kind (0 to 7), shown
// modally on the drive and destroyed after it closes; its result is not used.
#include <string_view>

class QWidget;

namespace btd {

// False when the kind has no drive dialog (the serial road then applies).
bool OpenDriveConfigDialog(int kind, std::u16string_view driveRoot, QWidget* parent);

}  // namespace btd
