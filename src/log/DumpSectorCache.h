#pragma once
// The records of serial dump files read back a sector at a time, the last few sectors kept decoded.
// A dump record is given only while it can be read back as the record imported: the file still has
// the size and write time it had at the import (looked at each time a sector is read from it), and the
// record its bytes' check and its time. One cache serves one thread; the raw log map keeps one for
// itself, and a writer formatting rows on other threads gives each of them its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/GpsTime.h"
#include "log/CMTKLog.h"
#include "log/MTKDumpReader.h"
#include "log/MTKLogList.h"
#include "platform/FileStamp.h"

namespace btd {

class DumpSectorCache {
 public:
  // The record at offset in the dump the caller calls `key` (its file and the file's stamp at the
  // import) whose check and time are the imported record's; NULL otherwise. *changed is set, and
  // nothing read, when the file is no longer the one stamped. Valid until the next call.
  const CMTKLog* Record(uint32_t key, const std::u16string& path, const FileStamp& stamp, uint32_t offset,
                        uint16_t check, const GpsTime& time, bool* changed);
  // Lets go of the sectors of one dump, or of all.
  void Forget(uint32_t key);
  void Clear() { sectors_.clear(); }

 private:
  static constexpr size_t kSectors = 4;

  // One sector as decoded again, its records' places in file order.
  struct Sector {
    uint32_t key = 0;
    long long start = -1;
    uint64_t used = 0;  // when last asked for, to let the longest unused go
    MTKLogList records;
    std::vector<MTKRecordPlace> places;
  };
  // The sector, decoded now when it is not kept; NULL when the file cannot give it.
  const Sector* SectorOf(uint32_t key, const std::u16string& path, const FileStamp& stamp, long long start,
                         bool* changed);

  std::vector<std::unique_ptr<Sector>> sectors_;
  uint64_t uses_ = 0;
};

}  // namespace btd
