#include "config/DriveUsedPercent.h"

#include <cstdint>
#include <string>

#include "base/NativePath.h"
#include "platform/VolumeSpace.h"

namespace btd {

int GetDriveUsedPercent(std::u16string_view driveRoot) {
  VolumeSpace space;
  if (!QueryVolumeSpace(NativePath(std::u16string(driveRoot)), &space) || space.total == 0) {
    return -1;
  }
  const uint64_t free = space.freeAvailable < space.total ? space.freeAvailable : space.total;
  // 128 bits hold used * 100 for any volume size.
  const unsigned __int128 used = space.total - free;
  return static_cast<int>(used * 100 / space.total);
}

}  // namespace btd
