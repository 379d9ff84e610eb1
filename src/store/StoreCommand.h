#pragma once
// The store's unit of work: a command that writes the project's store is undone whole when the
// working folder refuses any of its writes, in the file and in memory alike; and the texts that tell
// the user of such a refusal.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/krnLibDB_C.h"

namespace btd {

class krnLine_C;
class krnProject_C;

// Writes the project's store refused so far (0 without an open store): the baseline of an import.
uint32_t StoreWriteFailures(krnProject_C* project);
// Whether the store refused a write since the baseline. With flush, what waits to be written is
// written first, so that a refusal of rows written behind is known too.
bool StoreRefusedSince(krnProject_C* project, uint32_t baseline, bool flush);
// The system's reason of the store's last refused write (ENOSPC for a full volume); 0 when none.
int StoreWriteError(krnProject_C* project);
// Why the open project's store cannot be read now (a rollback waiting for room on a full volume, a
// file size limit below the file's size); 0 when it can, or when no store is open.
int StoreReadError(krnProject_C* project);

// The store's unit of work, passed by every command that writes the project's store (an import, a
// merge, an edit), as a database's transaction is. It begins by committing what the project holds,
// so that a transaction the file gives up later (a full volume) takes nothing made before it; on a
// refused write it is undone whole, in the file and in memory alike. It keeps its own baseline: any
// write the store refused since it began makes its Commit fail.
//
// A command begun while another is open on the same project is part of it: it commits nothing itself
// (the outer one commits once, at its end), and its undo is left to the outer command, whose Commit
// then refuses and which is undone whole. A read that asks the user which tracks to keep is so one
// command from its first row to the tracks it drops.
//
// The command also owns the working-folder files registered with it: a file it made is removed at its
// undo, and a file it is to remove goes only once it has committed (and not while a kept track still
// needs it). The records it made are known by the store's mark of creation (each record table's
// highest id at the outermost command's start and the ids reused since), never by the ids that were
// live then: an id freed and given out again inside the command belongs to the command.
class StoreCommand {
 public:
  explicit StoreCommand(krnProject_C* project);
  // A command neither committed nor undone ends with its work left in the store's open transaction;
  // its files stay as they are.
  ~StoreCommand();
  StoreCommand(const StoreCommand&) = delete;
  StoreCommand& operator=(const StoreCommand&) = delete;

  // The command open on the project now (the outermost one); NULL when none is.
  static StoreCommand* OpenOn(krnProject_C* project);

  // The store refused a write since the command began (or refused to commit what came before it, so
  // that the command must not begin), or a file of the command failed. With flush, what waits to be
  // written is written first, so that a refusal of rows written behind is known too.
  bool Refused(bool flush = false);
  // A file of the command could not be written into the working folder, for the system's reason
  // error: the command is refused as if the store had refused a write.
  void Fail(int error);
  // The system's reason of the refusal: the failed file's, else the store's last refused write; 0 when
  // none is known.
  int Error() const;
  // The command is whole: commits it; false when anything since its start was refused (the command is
  // then to be undone). Inside an outer command it only writes what waits.
  bool Commit();
  // After a refusal: the store and the objects in memory go back to where the command began, every
  // record it made going whatever its kind and every record it changed or deleted coming back, and
  // the files it made are removed. Tracks that could not be brought back are kept for the message.
  void Undo();

  // A file the command made in the working folder: removed at its undo (a command inside another
  // hands it to the outer one).
  void AddMadeFile(const std::string& path);
  // A file made by the command that stays whatever becomes of it (the dump of a download the user
  // cancelled).
  void KeepMadeFile(const std::string& path);
  // A file the command is to remove: removed once the (outermost) command has committed, unless
  // stillNeeded (when given) then says a kept track needs it; an undone command leaves it.
  void RemoveAfterCommit(const std::string& path, std::function<bool()> stillNeeded = nullptr);

  // The tracks made since the command began that are still live, by the mark of creation.
  std::vector<krnLine_C*> MadeLines() const;

 private:
  struct Removal {
    std::string path;
    std::function<bool()> stillNeeded;
  };
  StoreCommand* Outermost() { return outer_ ? outer_ : this; }
  // Ends the command's part in the project's open command (at a commit, an undo or its end).
  void Close();

  krnProject_C* project_;
  StoreCommand* outer_ = nullptr;   // the command this one is part of
  uint32_t baseline_ = 0;           // the store's refused writes when the command began
  krnLibDB_C::CreationMark lines_;  // the track table's mark when this command began
  bool refused_ = false;            // the store refused to commit what came before
  bool undoAsked_ = false;          // a command inside it was undone: this one is to be undone whole
  // Either of the two above or a failed file: Refused answers without asking the store (it is
  // asked at every point of a read).
  bool known_ = false;
  bool open_ = true;
  int error_ = 0;  // a failed file's reason
  std::vector<std::string> made_;
  std::vector<Removal> removals_;
};

// Runs the change as one command of the store; false when the store refused it: it is then undone,
// in the file and in memory alike, and error (when given) holds the system's reason of the refusal
// (EIO when none is known).
bool RunAsStoreCommand(krnProject_C* project, const std::function<void()>& change, int* error = nullptr);

// Whether a refused write left the track in memory without agreeing rows in the open project's store
// (an undo that could not come out whole): it may not be saved as if whole.
bool IsUnrestoredTrack(const krnLine_C* track);
// "... these tracks could not be kept whole in it: %1 ..." with their names; empty when there are none.
std::u16string UnrestoredTracksText();

// What the user is told when reading the file at path stopped on a refused write: the working
// folder and the system's reason, and that nothing of the file was added; then the tracks that could
// not be kept whole, when there are any.
std::u16string StoreRefusedReadText(const std::u16string& path, krnProject_C* project, int error = 0);
// The same for another command: the text of textId with first for %1, the working folder for %2 and
// the reason for %3 (error, else the store's last refused write), then the tracks that could not be
// kept whole.
std::u16string StoreRefusedText(unsigned textId, const std::u16string& first, krnProject_C* project, int error = 0);

}  // namespace btd
