#pragma once
// A fresh, empty settings root for one test: the registry file lives in a temporary folder that is
// removed again afterwards.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/Registry.h"

namespace btd {

class TempSettingsRoot {
 public:
  TempSettingsRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "btd-settings-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      folder_ = pattern;
    }
    SetRegistryRoot(folder_);
  }
  ~TempSettingsRoot() {
    SetRegistryRoot(std::string());
    if (!folder_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(folder_, ec);
    }
  }
  TempSettingsRoot(const TempSettingsRoot&) = delete;
  TempSettingsRoot& operator=(const TempSettingsRoot&) = delete;

  const std::string& Folder() const { return folder_; }
  std::string HiveFile() const { return folder_ + "/registry.reg"; }

 private:
  std::string folder_;
};

}  // namespace btd
