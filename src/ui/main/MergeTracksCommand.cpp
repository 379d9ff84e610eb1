#include "ui/main/MergeTracksCommand.h"

#include "base/PtrList.h"
#include "store/ProjectListener.h"
#include "store/krnLine_C.h"

namespace btd {

CommandResult* MergeTracksCommand(PtrList& tracks) {
  static CommandResult result;
  result.Begin();
  krnLine_C* merged = MergeLines(tracks);
  if (merged) {
    ObjectsChangedPayload changed{0, 0, nullptr};
    NotifyProjectListeners(-1, PEV_OBJECTS_CHANGED, &changed);
    ShowTrackPayload show{merged, true};
    NotifyProjectListeners(-1, PEV_SHOW_TRACK, &show);
  }
  result.Finish(merged != nullptr);
  return &result;
}

}  // namespace btd
