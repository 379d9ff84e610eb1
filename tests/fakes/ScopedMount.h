#pragma once
// A mount a test makes inside its scratch folder: a bind mount of a folder, or a small tmpfs. Only root
// may mount; WhyNoMountHere says why a test cannot, for its skip. The mount is detached when the object
// goes, however the test ends, so that no scratch folder is left with a volume mounted in it.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace btd::testing {

// Empty when this process may mount; else why not, for a skip.
inline std::string WhyNoMountHere() {
  if (::geteuid() != 0) {
    return "only root may mount a folder or a tmpfs, and this run is not root's";
  }
  return {};
}

class ScopedMount {
 public:
  enum class Kind { kBind, kTmpfs };
  // A bind mount of source at target, or (kTmpfs, source ignored) a 1 MiB tmpfs at target; target is
  // made when missing.
  ScopedMount(Kind kind, const std::filesystem::path& source, const std::filesystem::path& target) : target_(target) {
    std::error_code ec;
    std::filesystem::create_directories(target, ec);
    const int made = kind == Kind::kBind ? ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr)
                                         : ::mount("tmpfs", target.c_str(), "tmpfs", 0, "size=1m,mode=0755");
    if (made != 0) {
      why_ = std::string("could not mount at ") + target.string() + ": " + std::strerror(errno);
    } else {
      mounted_ = true;
    }
  }
  ~ScopedMount() {
    if (mounted_) {
      ::umount2(target_.c_str(), MNT_DETACH);
    }
  }
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;

  bool ok() const { return mounted_; }
  // Why the mount was not made; empty once it was.
  const std::string& why() const { return why_; }
  const std::filesystem::path& target() const { return target_; }

 private:
  std::filesystem::path target_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace btd::testing
