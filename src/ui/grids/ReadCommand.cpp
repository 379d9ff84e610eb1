#include "ui/grids/ReadCommand.h"

#include "base/PtrList.h"
#include "store/StoreCommand.h"
#include "store/krnLine_C.h"
#include "ui/grids/CWpGridListWnd.h"

namespace btd {

ReadCommand::ReadCommand(CWpGridListWnd& grid, krnProject_C* project) : grid_(grid), command_(project) {}

bool ReadCommand::End() {
  if (command_.Commit()) {
    return true;
  }
  // The read's tracks, known by the command's mark of creation: the point grid forgets them too.
  for (krnLine_C* line : command_.MadeLines()) {
    while (PtrListNode* node = grid_.NewTrackList.FindNode(line)) {
      grid_.NewTrackList.RemoveNode(node);
    }
    grid_.DeleteImportedTrack(line);
  }
  command_.Undo();
  return false;
}

}  // namespace btd
