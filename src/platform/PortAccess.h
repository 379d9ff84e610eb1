#pragma once
// Who may open a serial port device: the group that owns it, its mode, and whether the running user
// could be given access by joining that group. Said to a user who may not open the port, so that the
// advice fits the device.
#include <string>

namespace btd {

struct PortAccess {
  bool known = false;           // the device could be looked at
  unsigned mode = 0;            // its permission bits (07777)
  std::string group;            // the owner group's name; its number when it has none
  bool groupReadWrite = false;  // members of that group may read and write it
  bool memberOfGroup = false;   // the running process is a member of that group
};

PortAccess DescribePortAccess(const std::string& devicePath);

}  // namespace btd
