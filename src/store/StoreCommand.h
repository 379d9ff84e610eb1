#pragma once
// The store's unit of work: a command that writes the project's store is undone whole when the
// working folder refuses any of its writes, in the file and in memory alike; and the texts that tell
// the user of such a refusal.
#include <cstdint>
#include <functional>
#include <string>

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

// An import as one unit of the project's store: it begins by committing what the project holds, so
// that a transaction the file gives up later (a full volume) takes nothing made before it, and on a
// refused write it is undone whole, in the file and in memory alike.
//
// A command begun while another is open is part of it: it commits nothing itself (the outer one
// commits once, at its end), and its undo is left to the outer command, whose Commit then refuses
// and which is undone whole. A read that asks the user which tracks to keep is so one command from
// its first row to the tracks it drops.
class StoreCommand {
 public:
  explicit StoreCommand(krnProject_C* project);
  ~StoreCommand();
  StoreCommand(const StoreCommand&) = delete;
  StoreCommand& operator=(const StoreCommand&) = delete;
  // The store refused to commit what came before: the import must not begin (Undo still applies).
  bool Refused() const { return refused_; }
  // The import is whole: commits it; false when the store refused (the import is then to be undone).
  // Inside an outer command it only writes what waits and says whether any of it was refused.
  bool Commit();
  // After the import deleted what it made: the store and the objects in memory go back to where it
  // began; tracks and POIs made since that are still live are deleted first. Tracks that could not
  // be brought back to agree with the file are kept for the message.
  void Undo();

 private:
  // Ends the command's part in the open commands (at a commit, an undo or its end).
  void Close();

  krnProject_C* project_;
  bool refused_ = false;
  bool nested_ = false;
  bool open_ = true;
};

// Runs the change as one command of the store; false when the store refused it: it is then undone,
// in the file and in memory alike.
bool RunAsStoreCommand(krnProject_C* project, const std::function<void()>& change);

// Whether a refused write left the track in memory without agreeing rows in the open project's store
// (an undo that could not come out whole): it may not be saved as if whole.
bool IsUnrestoredTrack(const krnLine_C* track);
// "... these tracks could not be kept whole in it: %1 ..." with their names; empty when there are none.
std::u16string UnrestoredTracksText();

// What the user is told when reading the file at path stopped on a refused write: the working
// folder and the system's reason, and that nothing of the file was added; then the tracks that could
// not be kept whole, when there are any.
std::u16string StoreRefusedReadText(const std::u16string& path, krnProject_C* project);
// The same for another command: the text of textId with first for %1, the working folder for %2 and
// the reason for %3, then the tracks that could not be kept whole.
std::u16string StoreRefusedText(unsigned textId, const std::u16string& first, krnProject_C* project);

}  // namespace btd
