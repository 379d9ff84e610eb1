#pragma once
// The in-memory log: decoded points stored contiguously, grown in steps of 8192.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "log/CMTKLog.h"

namespace btd {

class MTKLogList {
 public:
  static constexpr int kGrowStep = 8192;

  MTKLogList();
  ~MTKLogList() = default;
  MTKLogList(const MTKLogList&) = delete;
  MTKLogList& operator=(const MTKLogList&) = delete;

  // Appends a deep copy; false (list unchanged) when memory runs out.
  bool Add(const CMTKLog& point);
  bool Grow();
  // An index outside the list gives item 0; the caller must not ask an empty list.
  CMTKLog& GetAt(int index);
  const CMTKLog& GetAt(int index) const;
  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }

  // Decodes a saved dump from the open file; returns the number of points added (0 for an empty file).
  int LoadDumpFile(std::FILE* file);

 private:
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  std::unique_ptr<CMTKLog[]> items_;
};

}  // namespace btd
