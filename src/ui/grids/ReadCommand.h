#pragma once

#include <cstdint>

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

  // The store refused a write since the read began, or to commit what came before (then the read
  // must not begin); with flush, what waits is written first.
  bool Refused(bool flush = false) { return command_.Refused(flush); }
  // The system's reason of the refusal.
  int Error() const { return command_.Error(); }
  // Commits the read; false when anything since its start or the commit was refused: every track of
  // the read is then deleted and the read undone, its files with it.
  bool End();

 private:
  CWpGridListWnd& grid_;
  StoreCommand command_;
};

}  // namespace btd
