#include "ui/grids/ReadCommand.h"

#include <vector>

#include "base/PtrList.h"
#include "store/StoreCommand.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "ui/grids/CWpGridListWnd.h"

namespace btd {
namespace {

std::vector<krnLine_C*> LiveLines(krnProject_C* project) {
  std::vector<krnLine_C*> lines;
  if (!project) {
    return lines;
  }
  PtrList list;
  project->ListLines(list, nullptr, true);
  for (krnLine_C* line : list.As<krnLine_C>()) {
    if (line && !line->IsDeleted()) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::set<int32_t> LiveLineIds(krnProject_C* project) {
  std::set<int32_t> ids;
  for (krnLine_C* line : LiveLines(project)) {
    ids.insert(line->GetId());
  }
  return ids;
}

}  // namespace

ReadCommand::ReadCommand(CWpGridListWnd& grid, krnProject_C* project)
    : grid_(grid), project_(project), before_(LiveLineIds(project)), command_(project) {}

bool ReadCommand::End(uint32_t baseline) {
  if (!command_.Refused() && !StoreRefusedSince(project_, baseline, true) && command_.Commit()) {
    return true;
  }
  for (krnLine_C* line : LiveLines(project_)) {
    if (before_.count(line->GetId())) {
      continue;
    }
    while (PtrListNode* node = grid_.NewTrackList.FindNode(line)) {
      grid_.NewTrackList.RemoveNode(node);
    }
    grid_.DeleteImportedTrack(line);
  }
  command_.Undo();
  return false;
}

}  // namespace btd
