#include "platform/PortAccess.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace btd {

PortAccess DescribePortAccess(const std::string& devicePath) {
  PortAccess access;
  struct stat st {};
  if (devicePath.empty() || ::stat(devicePath.c_str(), &st) != 0) {
    return access;
  }
  access.known = true;
  access.mode = static_cast<unsigned>(st.st_mode) & 07777u;
  access.groupReadWrite = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->gr_name != nullptr) {
    access.group = found->gr_name;
  } else {
    access.group = std::to_string(st.st_gid);
  }
  // The groups this process runs with: a user added to a group only later is not in it until they
  // log in again, which is what the advice says.
  access.memberOfGroup = ::getegid() == st.st_gid;
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
      access.memberOfGroup = access.memberOfGroup || groups[static_cast<size_t>(i)] == st.st_gid;
    }
  }
  return access;
}

}  // namespace btd
