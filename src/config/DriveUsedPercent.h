#pragma once
// How full a logger's drive is, in whole percent, as the HW-W3600 family's dialog shows it.
#include <string_view>

namespace btd {

// (total - free) * 100 / total of the drive root's volume, truncated; -1 when the volume cannot be
// asked or reports no size.
int GetDriveUsedPercent(std::u16string_view driveRoot);

}  // namespace btd
