/*
 * Offers the COM port map as parallel lists of numbers and names, and filters them by a part of
 * the name.
 */
#include "device/port/PortDiscovery.h"

#include <algorithm>

#include "device/port/ComPortMap.h"

namespace btd {

bool ListPortsByInterface(std::vector<unsigned>& ports, std::vector<std::u16string>& names) {
  ports.clear();
  names.clear();
  for (const ComPortInfo& info : ListComPorts()) {
    ports.push_back(info.number);
    names.push_back(info.friendlyName);
  }
  return true;
}

int findPortsByFriendlyName(const char16_t* namePart, std::vector<unsigned>& ports) {
  std::vector<unsigned> found;
  std::vector<std::u16string> names;
  if (!ListPortsByInterface(found, names)) {
    return 0;
  }
  std::u16string part = namePart != nullptr ? namePart : u"";
  int added = 0;
  // The limit counts ports added, not ports looked at.
  for (size_t i = 0; i < found.size() && added < 256; ++i) {
    if (!part.empty() && names[i].find(part) == std::u16string::npos) {
      continue;
    }
    // Skipping known numbers lets a caller gather several name parts into one list.
    if (std::find(ports.begin(), ports.end(), found[i]) != ports.end()) {
      continue;
    }
    ports.push_back(found[i]);
    ++added;
  }
  return added;
}

}  // namespace btd
