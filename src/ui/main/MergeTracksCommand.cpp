#include "ui/main/MergeTracksCommand.h"

#include <cstdint>
#include <vector>

#include "base/PtrList.h"
#include "log/LogImport.h"
#include "store/ProjectListener.h"
#include "store/StoreCommand.h"
#include "store/krnLine_C.h"
#include "ui/grids/CWpGridListWnd.h"

namespace btd {

CommandResult* MergeTracksCommand(PtrList& tracks, int* refusedError) {
  static CommandResult result;
  result.Begin();
  std::vector<krnLine_C*> chosen;
  for (PtrListNode* n = tracks.GetHeadPosition(); n; n = n->next) {
    chosen.push_back(static_cast<krnLine_C*>(n->value));
  }
  krnProject_C* project = chosen.empty() || !chosen.front() ? nullptr : chosen.front()->GetProject();
  // One command of the store: a write it refuses takes the whole merge back, in the file and in
  // memory, and leaves the tracks as they were.
  krnLine_C* merged = nullptr;
  // The BIN of each part, before the merge deletes all but one of them.
  std::vector<TrackBin> parts;
  std::vector<int32_t> ids;
  for (const krnLine_C* line : chosen) {
    parts.push_back(FindTrackBin(line));
    ids.push_back(line ? line->GetId() : 0);
  }
  int error = 0;
  const bool refused = !RunAsStoreCommand(
      project, [&] { merged = MergeLines(tracks); }, &error);
  if (merged && !refused) {
    NoteMergedTrack(merged, parts);
    for (const int32_t id : ids) {
      if (id != merged->GetId()) {
        ForgetTrackSource(id);
      }
    }
  }
  if (refusedError) {
    *refusedError = refused ? error : 0;
  }
  if (refused) {
    merged = nullptr;
    // The blocks and the outline are drawn from the points: the tracks given back need them again.
    for (krnLine_C* line : chosen) {
      if (line && !line->IsDeleted()) {
        line->BuildBlocks();
        line->Generalize(0);
      }
    }
  }
  if (merged || refused) {
    ObjectsChangedPayload changed{0, 0, nullptr};
    NotifyProjectListeners(-1, PEV_OBJECTS_CHANGED, &changed);
  }
  if (merged) {
    ShowTrackPayload show{merged, true};
    NotifyProjectListeners(-1, PEV_SHOW_TRACK, &show);
  }
  result.Finish(merged != nullptr);
  return &result;
}

}  // namespace btd
