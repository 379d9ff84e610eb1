#include "store/StoreCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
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

StoreCommand* StoreCommand::OpenOn(krnProject_C* project) { return project ? project->GetOpenCommand() : nullptr; }

StoreCommand::StoreCommand(krnProject_C* project) : project_(project), outer_(OpenOn(project)) {
  krnLibDB_C* db = StoreOf(project);
  if (!outer_) {
    // The store's mark of creation is set here, for every record table.
    refused_ = db && !db->BeginCommand();
    known_ = refused_;
    if (project) {
      project->SetOpenCommand(this);
    }
  }
  if (db) {
    lines_ = outer_ ? db->MarkNow(kObjLine) : db->CommandMark(kObjLine);
  }
  baseline_ = db ? db->GetWriteFailures() : 0;
}

StoreCommand::~StoreCommand() { Close(); }

void StoreCommand::Close() {
  if (open_) {
    open_ = false;
    if (!outer_ && project_ && project_->GetOpenCommand() == this) {
      project_->SetOpenCommand(nullptr);
    }
  }
}

bool StoreCommand::Refused(bool flush) {
  // A command inside it that was undone leaves it to be undone whole: its Commit refuses.
  if (known_) {
    return true;
  }
  krnLibDB_C* db = StoreOf(project_);
  if (!db) {
    return false;
  }
  if (flush) {
    db->FlushPending();
  }
  return db->GetWriteFailures() != baseline_;
}

void StoreCommand::Fail(int error) {
  error_ = error != 0 ? error : EIO;
  known_ = true;
  if (outer_ && outer_->error_ == 0) {
    outer_->error_ = error_;
    outer_->known_ = true;
  }
}

int StoreCommand::Error() const { return error_ != 0 ? error_ : StoreWriteError(project_); }

std::vector<krnLine_C*> StoreCommand::MadeLines() const {
  std::vector<krnLine_C*> made;
  if (krnLibDB_C* db = StoreOf(project_)) {
    for (krnObj_C* rec : db->MadeSince(kObjLine, lines_)) {
      if (krnLine_C* line = rec->As<krnLine_C>()) {
        made.push_back(line);
      }
    }
  }
  return made;
}

void StoreCommand::AddMadeFile(const std::string& path) {
  if (!path.empty()) {
    Outermost()->made_.push_back(path);
  }
}

void StoreCommand::KeepMadeFile(const std::string& path) { std::erase(Outermost()->made_, path); }

void StoreCommand::RemoveAfterCommit(const std::string& path, std::function<bool()> stillNeeded) {
  if (!path.empty()) {
    Outermost()->removals_.push_back(Removal{path, std::move(stillNeeded)});
  }
}

bool StoreCommand::Commit() {
  if (Refused(true)) {
    return false;  // to be undone
  }
  if (outer_) {
    return true;
  }
  krnLibDB_C* db = StoreOf(project_);
  if (undoAsked_ || (db && !db->BeginCommand())) {
    return false;
  }
  // Done: what runs after it (the grids filled again) is no part of it.
  Close();
  made_.clear();
  for (const Removal& r : removals_) {
    if (!r.stillNeeded || !r.stillNeeded()) {
      std::remove(r.path.c_str());
    }
  }
  removals_.clear();
  return true;
}

void StoreCommand::Undo() {
  if (outer_) {
    // The outer command holds what came before this one too: it deletes what it made (and the
    // caller's own records that go with it) and undoes the whole.
    outer_->undoAsked_ = true;
    outer_->known_ = true;
    Close();
    return;
  }
  krnLibDB_C* db = StoreOf(project_);
  if (db && open_) {
    // The tracks the command made give back the segment blocks they hold in memory, which the store
    // does not know; every record it made goes with the store's undo below, whatever its kind.
    for (krnLine_C* line : MadeLines()) {
      if (!line->IsDeleted()) {
        line->Delete(false);
      }
    }
    // So do points it appended to a track of before, which that track's blocks hold.
    for (krnObj_C* rec : db->MadeSince(kObjWP, db->CommandMark(kObjWP))) {
      krnWayPoint_C* point = rec->As<krnWayPoint_C>();
      if (point && !point->IsDeleted()) {
        point->Delete();
      }
    }
  }
  Close();
  for (const std::string& path : made_) {
    std::remove(path.c_str());
  }
  made_.clear();
  removals_.clear();
  std::vector<krnObj_C*> unrestored;
  if (!db || db->UndoCommand(&unrestored)) {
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

bool RunAsStoreCommand(krnProject_C* project, const std::function<void()>& change, int* error) {
  StoreCommand command(project);
  bool refused = command.Refused();
  if (!refused) {
    change();
    refused = !command.Commit();
  }
  if (error) {
    *error = refused ? (command.Error() != 0 ? command.Error() : EIO) : 0;
  }
  if (refused) {
    command.Undo();
  }
  return !refused;
}

std::u16string StoreRefusedReadText(const std::u16string& path, krnProject_C* project, int error) {
  // "Reading %1 stopped: the working folder %2 cannot be written (%3). Nothing of the file was added
  // to the project."
  constexpr unsigned kStoreRefusedText = 4552;
  return StoreRefusedText(kStoreRefusedText, path, project, error);
}

std::u16string StoreRefusedText(unsigned textId, const std::u16string& first, krnProject_C* project, int error) {
  if (error == 0) {
    error = StoreWriteError(project);
  }
  WideString folder = GetProjectMgr()->workingFolder;
  PathSetTrailingSlash(folder, 1);
  std::u16string text = FillArgument(LoadUiText(textId), first);
  text = FillArgument(std::move(text), folder.str(), u"%2");
  text = FillArgument(std::move(text), Utf8ToUtf16(SystemErrorText(error != 0 ? error : EIO)), u"%3");
  krnLibDB_C* db = StoreOf(project);
  // Waiting for room is for a rollback the volume has no room for; one a file-size limit stops is
  // told by its reason alone ("File too large"), as room would not help it.
  if (db && db->GetConnection() && db->GetConnection()->Stalled() && StoreReadError(project) != EFBIG &&
      error != EFBIG) {
    // "The working folder %1 has too little room left to take the command back as well. ..."
    constexpr unsigned kNoRoomToUndoText = 4596;
    text += u"\n\n" + FillArgument(LoadUiText(kNoRoomToUndoText), folder.str());
  }
  const std::u16string unrestored = UnrestoredTracksText();
  return unrestored.empty() ? text : text + u"\n\n" + unrestored;
}

}  // namespace btd
