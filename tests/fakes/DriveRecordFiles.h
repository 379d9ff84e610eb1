#pragma once
// The settings record on a fixture drive, read and changed in place, for the settings-dialog tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "config/SystemCfg.h"
#include "fakes/DriveDialogFixture.h"

namespace btd::testing {

inline SystemCfg ReadDriveRecord(const DriveDialogFixture& drive) { return SystemCfg::FromBytes(drive.Bytes()); }

// Rewrites the drive's SYSTEM.CFG with the change applied and a correct check byte.
inline void EditDriveRecord(const DriveDialogFixture& drive, const std::function<void(SystemCfg&)>& change) {
  SystemCfg cfg = ReadDriveRecord(drive);
  change(cfg);
  std::FILE* f = std::fopen(drive.SystemCfg().c_str(), "wb");
  ASSERT_NE(nullptr, f);
  ASSERT_TRUE(cfg.Write(f));
  std::fclose(f);
}

}  // namespace btd::testing
