#pragma once
// The COM port listers that the device job calls: which ports carry a driver's friendly name.
// Ports, names and numbers come from the COM port map (device/ComPortMap.h) over the kernel's tty list.
#include <string>
#include <vector>

namespace btd {

// Fills the port numbers and their friendly names of every port of the machine, by ascending number
// (both lists are emptied first). True: the listing could be made.
bool ListPortsByInterface(std::vector<unsigned>& ports, std::vector<std::u16string>& names);

// Appends to `ports` the numbers of the ports whose friendly name contains namePart (case-sensitive;
// null or empty matches every port) and that are not in the list yet, at most 256 per call. Returns
// how many were added.
int findPortsByFriendlyName(const char16_t* namePart, std::vector<unsigned>& ports);

}  // namespace btd
