#include "store/StoreCommand.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/Format.h"
#include "base/PathParts.h"
#include "platform/FolderWrite.h"
#include "platform/UiText.h"
#include "store/ObjTypeTable.h"
#include "store/ProjectMgr.h"
#include "store/krnLibDB_C.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnObjTable_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnSQLiteDB_C.h"
#include "store/krnWayPoint_C.h"

namespace btd {

uint32_t StoreWriteFailures(krnProject_C* project) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  return lib && lib->IsOpen() && lib->GetDB() ? lib->GetDB()->GetWriteFailures() : 0;
}

bool StoreRefusedSince(krnProject_C* project, uint32_t baseline, bool flush) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  if (!lib || !lib->IsOpen() || !lib->GetDB()) {
    return false;
  }
  if (flush) {
    lib->GetDB()->FlushPending();
  }
  return lib->GetDB()->GetWriteFailures() != baseline;
}

int StoreWriteError(krnProject_C* project) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  return lib && lib->GetDB() ? lib->GetDB()->GetWriteError() : 0;
}

namespace {

krnLibDB_C* StoreOf(krnProject_C* project) {
  krnLib_C* lib = project ? project->GetLibrary() : nullptr;
  return lib && lib->IsOpen() ? lib->GetDB() : nullptr;
}

}  // namespace

int StoreReadError(krnProject_C* project) {
  krnLibDB_C* db = StoreOf(project);
  krnSQLiteDB_C* connection = db ? db->GetConnection() : nullptr;
  if (!connection || connection->GetConnState() != krnSQLiteDB_C::kOpen || connection->Readable()) {
    return 0;
  }
  return connection->LastFailureErrno() != 0 ? connection->LastFailureErrno() : EIO;
}

bool IsUnrestoredTrack(const krnLine_C* track) {
  krnLibDB_C* db = GetProjectMgr() ? StoreOf(GetProjectMgr()->project) : nullptr;
  if (!track || !db) {
    return false;
  }
  const auto& lines = db->UnrestoredLines();
  return std::any_of(lines.begin(), lines.end(), [track](const auto& l) { return l.first == track->GetId(); });
}

std::u16string UnrestoredTracksText() {
  krnLibDB_C* db = GetProjectMgr() ? StoreOf(GetProjectMgr()->project) : nullptr;
  if (!db || db->UnrestoredLines().empty()) {
    return std::u16string();
  }
  // "The working folder refused a write and these tracks could not be kept whole in it: %1. They
  // cannot be saved to a file."
  constexpr unsigned kUnrestoredText = 4558;
  std::u16string names;
  for (const auto& [id, name] : db->UnrestoredLines()) {
    names += names.empty() ? u"" : u", ";
    names += name;
  }
  return FillArgument(LoadUiText(kUnrestoredText), names);
}

namespace {

// The outermost command open now (the commands run on the UI thread, one at a time): the tracks and
// POIs live when it began, so that an undo can tell those it made.
struct OpenCommand {
  int depth = 0;
  krnProject_C* project = nullptr;
  std::set<int32_t> lines;
  std::set<int32_t> pois;
  bool undoAsked = false;  // a command inside it was refused: the outer one is to be undone whole
};
OpenCommand g_openCommand;

template <typename T>
void ForEachLive(krnLibDB_C* db, uint8_t type, const std::function<void(T*)>& each) {
  krnObjTable_C* table = db ? db->GetObjTable(type) : nullptr;
  for (uint32_t id = 1; table && id <= table->GetHighestId(); ++id) {
    krnObj_C* rec = table->Get(static_cast<int32_t>(id));
    T* obj = rec ? rec->As<T>() : nullptr;
    if (obj && !obj->IsDeleted()) {
      each(obj);
    }
  }
}

// Deletes the tracks and POIs made since the outermost command began that are still live: an undo
// would otherwise write them back as rows of their own.
void DeleteMadeSinceCommand(krnLibDB_C* db) {
  std::vector<krnLine_C*> lines;
  ForEachLive<krnLine_C>(db, kObjLine, [&](krnLine_C* line) {
    if (!g_openCommand.lines.count(line->GetId())) {
      lines.push_back(line);
    }
  });
  // Without their POIs: a line made by the command may hold POIs of before (a merge); those it
  // made go below.
  for (krnLine_C* line : lines) {
    if (!line->IsDeleted()) {
      line->Delete(false);
    }
  }
  std::vector<krnPOI_C*> pois;
  ForEachLive<krnPOI_C>(db, kObjPOI, [&](krnPOI_C* poi) {
    if (!g_openCommand.pois.count(poi->GetId())) {
      pois.push_back(poi);
    }
  });
  for (krnPOI_C* poi : pois) {
    if (!poi->IsDeleted()) {
      poi->Delete();
    }
  }
}

}  // namespace

StoreCommand::StoreCommand(krnProject_C* project)
    : project_(project), nested_(g_openCommand.depth > 0 && g_openCommand.project == project) {
  krnLibDB_C* db = StoreOf(project);
  if (!nested_) {
    refused_ = db && !db->BeginCommand();
    if (g_openCommand.depth == 0) {
      g_openCommand.project = project;
      g_openCommand.lines.clear();
      g_openCommand.pois.clear();
      ForEachLive<krnLine_C>(db, kObjLine, [](krnLine_C* line) { g_openCommand.lines.insert(line->GetId()); });
      ForEachLive<krnPOI_C>(db, kObjPOI, [](krnPOI_C* poi) { g_openCommand.pois.insert(poi->GetId()); });
    }
  }
  ++g_openCommand.depth;
}

StoreCommand::~StoreCommand() { Close(); }

void StoreCommand::Close() {
  if (open_) {
    open_ = false;
    if (--g_openCommand.depth == 0) {
      g_openCommand = OpenCommand();
    }
  }
}

bool StoreCommand::Commit() {
  krnLibDB_C* db = StoreOf(project_);
  if (!db) {
    return true;
  }
  if (nested_) {
    const uint32_t failures = db->GetWriteFailures();
    db->FlushPending();
    return db->GetWriteFailures() == failures;
  }
  if (g_openCommand.undoAsked || !db->BeginCommand()) {
    return false;  // to be undone
  }
  // Done: what runs after it (the grids filled again) is no part of it.
  Close();
  return true;
}

void StoreCommand::Undo() {
  krnLibDB_C* db = StoreOf(project_);
  if (!db) {
    return;
  }
  if (nested_) {
    // The outer command holds what came before this one too: it deletes what it made (and the
    // caller's own records that go with it) and undoes the whole.
    g_openCommand.undoAsked = true;
    return;
  }
  if (open_ && g_openCommand.project == project_) {
    DeleteMadeSinceCommand(db);
  }
  Close();
  std::vector<krnObj_C*> unrestored;
  if (db->UndoCommand(&unrestored)) {
    return;
  }
  // The tracks those records belong to, each once.
  for (krnObj_C* rec : unrestored) {
    krnLine_C* line = rec->As<krnLine_C>();
    if (!line) {
      if (krnWayPoint_C* point = rec->As<krnWayPoint_C>()) {
        line = point->GetLine();
      }
    }
    auto& lines = db->UnrestoredLines();
    if (line && !line->IsDeleted() &&
        std::none_of(lines.begin(), lines.end(), [line](const auto& l) { return l.first == line->GetId(); })) {
      lines.emplace_back(line->GetId(), line->GetName() ? line->GetName() : u"");
    }
  }
}

bool RunAsStoreCommand(krnProject_C* project, const std::function<void()>& change) {
  StoreCommand command(project);
  bool refused = command.Refused();
  if (!refused) {
    const uint32_t failures = StoreWriteFailures(project);
    change();
    refused = StoreRefusedSince(project, failures, true) || !command.Commit();
  }
  if (refused) {
    command.Undo();
  }
  return !refused;
}

std::u16string StoreRefusedReadText(const std::u16string& path, krnProject_C* project) {
  // "Reading %1 stopped: the working folder %2 cannot be written (%3). Nothing of the file was added
  // to the project."
  constexpr unsigned kStoreRefusedText = 4552;
  return StoreRefusedText(kStoreRefusedText, path, project);
}

std::u16string StoreRefusedText(unsigned textId, const std::u16string& first, krnProject_C* project) {
  const int error = StoreWriteError(project);
  WideString folder = GetProjectMgr()->workingFolder;
  PathSetTrailingSlash(folder, 1);
  std::u16string text = FillArgument(LoadUiText(textId), first);
  text = FillArgument(std::move(text), folder.str(), u"%2");
  text = FillArgument(std::move(text), Utf8ToUtf16(SystemErrorText(error != 0 ? error : EIO)), u"%3");
  krnLibDB_C* db = StoreOf(project);
  if (db && db->GetConnection() && db->GetConnection()->Stalled()) {
    // "The working folder %1 has too little room left to take the command back as well. ..."
    constexpr unsigned kNoRoomToUndoText = 4596;
    text += u"\n\n" + FillArgument(LoadUiText(kNoRoomToUndoText), folder.str());
  }
  const std::u16string unrestored = UnrestoredTracksText();
  return unrestored.empty() ? text : text + u"\n\n" + unrestored;
}

}  // namespace btd
