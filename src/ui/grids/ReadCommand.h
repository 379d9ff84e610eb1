#pragma once

#include <cstdint>
#include <set>

#include "store/StoreCommand.h"

namespace btd {

class CWpGridListWnd;
class krnProject_C;

// A read of tracks into the project as one command of the store, from its first row to the tracks
// its track selection drops: the imports inside it are part of it. A write the working folder refuses
// anywhere in it takes the whole read back, and the point grid forgets the tracks taken back.
class ReadCommand {
 public:
  ReadCommand(CWpGridListWnd& grid, krnProject_C* project);
  ReadCommand(const ReadCommand&) = delete;
  ReadCommand& operator=(const ReadCommand&) = delete;

  // The store refused to commit what came before: the read must not begin.
  bool Refused() const { return command_.Refused(); }
  // Commits the read; false when the store refused a write since baseline (a count of
  // StoreWriteFailures) or the commit: every track of the read is then deleted and the read undone.
  bool End(uint32_t baseline);

 private:
  CWpGridListWnd& grid_;
  krnProject_C* project_;
  std::set<int32_t> before_;  // the live tracks when the read began
  StoreCommand command_;
};

}  // namespace btd
