// The point grid's imports of ".bin" files: drive-logger session files and saved serial dumps.
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Format.h"
#include "base/NativePath.h"
#include "base/PtrList.h"
#include "base/SettingsStore.h"
#include "log/LogImport.h"
#include "log/MTKLogList.h"
#include "log/MsdBinImport.h"
#include "log/MsdBinRecord.h"
#include "log/SectorNumbersText.h"
#include "platform/FileStamp.h"
#include "platform/NamedFile.h"
#include "platform/OwnedCopy.h"
#include "platform/Prompter.h"
#include "store/ObjTypeTable.h"
#include "store/ProjectMgr.h"
#include "store/StoreCommand.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "store/krnWayPoint_C.h"
#include "ui/common/PathError.h"
#include "ui/common/UiStrings.h"
#include "ui/common/WaitCursor.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/grids/LineSelectRows.h"

namespace btd {

namespace {

constexpr unsigned kAddTracksPrompt = 256;
// The copy of a dump read from file that the point grid decodes its raw fields from, in the working
// folder. Not "*.bin": Save to file offers the working folder's ".bin" files, which only the download makes.
constexpr char kOwnedDumpStem[] = "ImportedDump";
constexpr char kOwnedDumpExtension[] = ".raw";

// "The points of %1 come in without their raw fields (DOP, satellites, RCR): no copy of the file ... (%2)."
constexpr unsigned kNoDumpCopy = 4600;
// "From %1, %2 records were read. Records in these sectors of the file are left out, ...: %3."
constexpr unsigned kDumpSectorsLeftOut = 4169;

// "No copy of %1 could be kept in the working folder (%2): its tracks cannot be saved as a BIN file."
constexpr unsigned kNoSessionCopy = 4591;

struct TrackSource {
  std::u16string path;            // the file the track came from
  std::u16string dumpCopy;        // the program's copy of that file when it is a dump read from file
  bool dumpReadFromFile = false;  // a dump read from file, whether or not a copy of it could be kept
  // The copy is the track's only while it stays as made.
  bool stamped = false;
  FileStamp copyStamp{};
  bool download = false;  // path is the dump of a download, whatever its name ("....bin.partial" too)
  bool mixed = false;     // merged from tracks whose raw bytes are not one file's
};

std::unordered_map<int32_t, TrackSource>& TrackFileMap() {
  static std::unordered_map<int32_t, TrackSource> map;
  return map;
}

class OpenFile {
 public:
  explicit OpenFile(const std::u16string& path) : file_(OpenNamedFile(NativePath(path))) {}
  ~OpenFile() { Close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  std::FILE* get() const { return file_; }
  void Close() { Reset(nullptr); }
  // Reads from the other file from now on.
  void Reset(std::FILE* other) {
    if (file_) {
      std::fclose(file_);
    }
    file_ = other;
  }

 private:
  std::FILE* file_;
};

// The last part of a path: the file's name.
std::u16string FileNameOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// errno after a failed call, or the fallback when the call left it 0.
int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

std::vector<krnLine_C*> Lines(const PtrList& list) {
  std::vector<krnLine_C*> lines;
  for (krnLine_C* line : list.As<krnLine_C>()) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

const std::u16string* FindTrackSourceFile(const krnLine_C* track) {
  if (!track) {
    return nullptr;
  }
  auto it = TrackFileMap().find(track->GetId());
  return it == TrackFileMap().end() ? nullptr : &it->second.path;
}

const std::u16string* FindTrackDumpCopy(const krnLine_C* track) {
  if (!track) {
    return nullptr;
  }
  auto it = TrackFileMap().find(track->GetId());
  if (it == TrackFileMap().end() || it->second.dumpCopy.empty()) {
    return nullptr;
  }
  FileStamp now;
  if (it->second.stamped && (!ReadFileStamp(NativePath(it->second.dumpCopy), &now) || now != it->second.copyStamp)) {
    return nullptr;
  }
  return &it->second.dumpCopy;
}

TrackBin FindTrackBin(const krnLine_C* track) {
  TrackBin bin;
  auto it = track ? TrackFileMap().find(track->GetId()) : TrackFileMap().end();
  if (it == TrackFileMap().end()) {
    return bin;
  }
  const TrackSource& source = it->second;
  if (source.mixed) {
    bin.kind = TrackBin::kMixed;
    return bin;
  }
  if (!source.dumpReadFromFile && !source.download) {
    return bin;
  }
  const std::u16string* own = source.download ? &source.path : FindTrackDumpCopy(track);
  std::error_code ec;
  if (own && !own->empty() && std::filesystem::is_regular_file(FsPath(*own), ec)) {
    bin.kind = TrackBin::kOwn;
    bin.path = *own;
  } else {
    // Its bytes were read once and are not kept now: no other file stands in for them.
    bin.kind = TrackBin::kLost;
  }
  return bin;
}

void NoteMergedTrack(const krnLine_C* merged, const std::vector<TrackBin>& parts) {
  if (!merged) {
    return;
  }
  bool none = true;
  bool one = true;
  for (const TrackBin& part : parts) {
    none = none && part.kind == TrackBin::kNone;
    one = one && part.kind == TrackBin::kOwn && part.path == parts.front().path;
  }
  auto it = TrackFileMap().find(merged->GetId());
  if (none) {
    TrackFileMap().erase(merged->GetId());
  } else if (!one || it == TrackFileMap().end()) {
    // Points of more than one file, or of one whose bytes are not all in it: no BIN holds them.
    TrackSource mixed;
    mixed.mixed = true;
    TrackFileMap()[merged->GetId()] = mixed;
  }
}

void ForgetTrackSource(int32_t trackId) { TrackFileMap().erase(trackId); }

bool IsTrackOfDumpReadFromFile(const krnLine_C* track) {
  if (!track) {
    return false;
  }
  auto it = TrackFileMap().find(track->GetId());
  return it != TrackFileMap().end() && it->second.dumpReadFromFile;
}

void RemoveOwnedDumpCopy(const std::u16string& path) {
  const std::string native = NativePath(path);
  ProjectMgr* mgr = GetProjectMgr();
  krnProject_C* project = mgr ? mgr->project : nullptr;
  auto needed = [path, project] {
    for (const auto& [id, source] : TrackFileMap()) {
      const krnLine_C* track = project ? project->Get<krnLine_C>(kObjLine, id) : nullptr;
      if (source.dumpCopy == path && track && !track->IsDeleted()) {
        return true;
      }
    }
    return false;
  };
  if (needed()) {
    return;
  }
  if (StoreCommand* command = StoreCommand::OpenOn(project)) {
    command->RemoveAfterCommit(native, needed);
    return;
  }
  std::remove(native.c_str());
}

void ClearTrackSourceFiles() { TrackFileMap().clear(); }

void SetTrackSourceFile(const krnLine_C* track, const std::u16string& path) {
  // Without a path the dump stayed in memory: the track's bytes are known to be nowhere, and no other
  // file stands in for them.
  if (track) {
    TrackSource source;
    source.path = path;
    source.download = true;
    TrackFileMap()[track->GetId()] = std::move(source);
  }
}

void CWpGridListWnd::DeleteImportedTrack(krnLine_C* track) {
  if (!track || track->IsDeleted()) {
    return;
  }
  if (shownTrack == track) {
    shownTrack = nullptr;
  }
  // Its BIN first: a dump copy the map lets go of then is no longer the track's.
  TrackFileMap().erase(track->GetId());
  newTrackSources_.erase(track->GetId());
  PointLogMap.EraseLine(track);
  track->Delete(true);
}

bool CWpGridListWnd::BuildTracksFromMTKLog(MTKLogList* list, krnProject_C* project, krnType_C* lineType,
                                           PtrList* newTracks, const std::u16string& deviceName) {
  return btd::BuildTracksFromMTKLog(list, project, lineType, newTracks, deviceName, &PointLogMap);
}

krnLine_C* CWpGridListWnd::ImportMsdBinFile(const std::u16string& path, int modelIndex,
                                            const std::u16string& deviceName) {
  OpenFile file(path);
  if (!file.get()) {
    return nullptr;
  }
  WaitCursor wait;
  MTKLogList log;
  const int points = ReadMsdBinFile(file.get(), &log, modelIndex);
  const MsdBinRecordCounts counts = CountMsdBinRecords(file.get());
  file.Close();
  // Any 64 bytes decode as some record; only a file whose records with a position are mostly
  // plausible is a session file.
  if (points == 0 || !IsPlausibleLog(CountPlausibleLogPoints(log), counts.records - counts.withoutPosition)) {
    return nullptr;
  }
  krnProject_C* project = GetProjectMgr()->project;
  PtrList made;
  if (!BuildTracksFromMTKLog(&log, project, GetRouteType(), &made, deviceName)) {
    return nullptr;
  }
  // Every track of the file goes to the confirmation, so that a Cancel takes them all.
  for (krnLine_C* track : made.As<krnLine_C>()) {
    if (!NewTrackList.FindNode(track)) {
      NewTrackList.AddTail(track);
    }
    newTrackSources_[track->GetId()] = path;
  }
  return static_cast<krnLine_C*>(made.GetHead());
}

bool CWpGridListWnd::ImportSerialDumpFile(const std::u16string& path, bool* isDump) {
  if (isDump) {
    *isDump = false;
  }
  OpenFile file(path);
  if (!file.get()) {
    return false;  // the grid stays as it is
  }
  WaitCursor wait;
  // The dump is decoded a sector at a time and its records stay in a file: the point grid decodes a
  // record again from there when it shows it. That file is a copy of the program's own in the working
  // folder, so that what the grid shows does not change with the user's file; the import decodes the
  // copy too, so the copy holds exactly what was imported.
  const std::u16string working = GetProjectMgr()->workingFolder.str();
  std::string ownedCopy;
  int copyError = ENOENT;  // why there is no copy: without a working folder there is nowhere to keep one
  if (!working.empty()) {
    ownedCopy = CopyToOwnedFile(fileno(file.get()), NativePath(working), kOwnedDumpStem, kOwnedDumpExtension);
    copyError = ownedCopy.empty() ? ErrnoOr(EIO) : 0;
    // The copy is a file of the read's command: undone, the command removes it.
    if (StoreCommand* command = StoreCommand::OpenOn(GetProjectMgr()->project); command && !ownedCopy.empty()) {
      command->AddMadeFile(ownedCopy);
    }
  }
  // Until the map takes it, the copy is removed on every way out.
  struct CopyGuard {
    std::string path;
    ~CopyGuard() {
      if (!path.empty()) {
        std::remove(path.c_str());
      }
    }
  } guard{ownedCopy};
  if (!ownedCopy.empty()) {
    if (std::FILE* copy = OpenNamedFile(ownedCopy)) {
      file.Reset(copy);
    } else {
      copyError = ErrnoOr(EIO);
      ownedCopy.clear();
    }
  }
  // Without a copy the tracks come in all the same, without their raw fields; the user is told once
  // some are kept.
  FileStamp stamp;
  const bool stamped = !ownedCopy.empty() && ReadFileStamp(file.get(), &stamp);
  if (!ownedCopy.empty() && !stamped) {
    copyError = ErrnoOr(EIO);
  }
  krnProject_C* project = GetProjectMgr()->project;
  PtrList made;
  std::vector<DumpPointPlace> places;
  DumpReadNote note;
  const DumpImportResult result =
      ImportDumpTracks(file.get(), project, GetRouteType(), GetSeparateTrackMinute(), made, &places, &note);
  file.Close();
  // Bytes of another format can decode as points; only a file of mostly plausible ones is a dump.
  if (result == DumpImportResult::kNotADump) {
    return false;
  }
  if (isDump) {
    *isDump = true;
  }
  // Records the decode had to leave out are told before the tracks are offered, whatever the user
  // keeps of them. A read the store refused is undone and told as that alone.
  if (result != DumpImportResult::kStoreFailed && !note.leftOut.empty()) {
    // The file's name goes in last, so that no marker in it is filled.
    std::u16string text = FillArgument(LoadUiString(kDumpSectorsLeftOut), SectorNumbersText(note.leftOut), u"%3");
    text = FillArgument(std::move(text), FormatWide(u"%d", note.records), u"%2");
    text = FillArgument(std::move(text), path);
    ShowMessageBox(text, MB_OK | MB_ICONWARNING, this);
  }
  if (result != DumpImportResult::kTracks || made.IsEmpty()) {
    return false;
  }
  const std::vector<krnLine_C*> tracks = Lines(made);

  std::vector<bool> ticked;
  if (SelectTracks(tracks, kAddTracksPrompt, this, &ticked) != IDOK) {
    for (krnLine_C* track : tracks) {
      DeleteImportedTrack(track);
    }
    return false;
  }
  int kept = 0;
  uint32_t dump = 0;  // the map names the file at the first kept track
  size_t next = 0;    // the places follow the tracks' points in the order they were made
  std::vector<std::pair<krnLine_C*, uint32_t>> noted;  // kept tracks and the raw columns of their records
  for (size_t i = 0; i < tracks.size(); ++i) {
    krnLine_C* track = tracks[i];
    const bool keep = i < ticked.size() && ticked[i];
    if (keep) {
      ++kept;
      if (dump == 0 && stamped) {
        dump = PointLogMap.AddDump(WidePath(ownedCopy), stamp, true);
        guard.path.clear();  // the map's now, even without a handle
      }
      // Save to file's BIN of these tracks is the copy: the bytes imported.
      TrackFileMap()[track->GetId()] = TrackSource{path, dump != 0 ? WidePath(ownedCopy) : std::u16string(), true};
    }
    const bool attach = keep && dump != 0;
    uint32_t columns = 0;
    int attached = 0;
    for (krnWayPoint_C* p = track->GetFirstWaypoint(); p && next < places.size(); p = p->GetNext()) {
      if (places[next].pointId != p->GetId()) {
        continue;  // not a point of the import: it has no record
      }
      if (attach && PointLogMap.AttachDumpRecord(p, dump, places[next].place)) {
        columns |= places[next].rawColumns;
        ++attached;
      }
      ++next;
    }
    // Every point has its record: the grid and the files can take the columns from the import.
    if (attach && attached == track->CountPoints()) {
      noted.push_back({track, columns});
    }
    if (!keep) {
      DeleteImportedTrack(track);
    }
  }
  // After every attach: the map keeps noted columns only while its entries stay as they are.
  for (const auto& [track, columns] : noted) {
    PointLogMap.NoteLineRawColumns(track, dump, columns);
  }
  if (kept > 0 && copyError != 0) {
    ShowPathError(kNoDumpCopy, path, copyError, this);
  }
  return kept > 0;
}

std::u16string CWpGridListWnd::KeepSessionCopy(const std::u16string& path, bool tell) {
  const std::u16string working = GetProjectMgr()->workingFolder.str();
  int error = working.empty() ? ENOENT : 0;
  // A copy under a name of its own: a file of that name there may be the BIN of tracks read before,
  // and is never replaced.
  std::string copy;
  if (error == 0) {
    OpenFile from(path);
    error = from.get() ? 0 : ErrnoOr(EIO);
    if (error == 0) {
      copy = CopyToFreeName(fileno(from.get()), NativePath(working), NativePath(FileNameOf(path)));
      error = copy.empty() ? ErrnoOr(EIO) : 0;
    }
  }
  FileStamp stamp;
  if (error == 0 && !ReadFileStamp(copy, &stamp)) {
    error = ErrnoOr(EIO);
    std::remove(copy.c_str());
  }
  if (error != 0) {
    sessionCopies_[path].clear();
    if (tell) {
      ShowPathError(kNoSessionCopy, path, error, this);
    }
    return std::u16string();
  }
  // A file of the read's command: undone, the command removes it.
  if (StoreCommand* command = StoreCommand::OpenOn(GetProjectMgr()->project)) {
    command->AddMadeFile(copy);
  }
  const std::u16string wide = WidePath(copy);
  sessionCopies_[path] = wide;
  sessionStamps_[wide] = stamp;
  return wide;
}

void CWpGridListWnd::ConfirmImportedTracks(const std::vector<std::u16string>& paths) {
  SourceFiles.insert(SourceFiles.end(), paths.begin(), paths.end());
  const auto sessionCopies = std::move(sessionCopies_);
  const auto sessionStamps = std::move(sessionStamps_);
  sessionCopies_.clear();
  sessionStamps_.clear();
  // Each track once, and only those still alive.
  std::vector<krnLine_C*> pending;
  for (krnLine_C* track : NewTrackList.As<krnLine_C>()) {
    if (track && !track->IsDeleted() && std::find(pending.begin(), pending.end(), track) == pending.end()) {
      pending.push_back(track);
    }
  }
  // A copy no kept track needs goes with the read (once its command has committed), on every way out.
  struct UnneededCopies {
    const std::unordered_map<std::u16string, std::u16string>& copies;
    ~UnneededCopies() {
      for (const auto& [source, copy] : copies) {
        if (!copy.empty()) {
          RemoveOwnedDumpCopy(copy);
        }
      }
    }
  } unneeded{sessionCopies};
  if (pending.empty()) {
    return;
  }
  std::vector<bool> ticked;
  const bool ok = SelectTracks(pending, kAddTracksPrompt, this, &ticked) == IDOK;
  for (size_t i = 0; i < pending.size(); ++i) {
    krnLine_C* track = pending[i];
    if (ok && i < ticked.size() && ticked[i]) {
      auto source = newTrackSources_.find(track->GetId());
      auto copy = source != newTrackSources_.end() ? sessionCopies.find(source->second) : sessionCopies.end();
      if (copy != sessionCopies.end()) {
        // Its BIN is the program's copy, as made at the read, or none.
        TrackSource kept{source->second, copy->second, true};
        if (auto stamp = sessionStamps.find(copy->second); stamp != sessionStamps.end()) {
          kept.stamped = true;
          kept.copyStamp = stamp->second;
        }
        TrackFileMap()[track->GetId()] = std::move(kept);
      } else if (source != newTrackSources_.end()) {
        TrackFileMap()[track->GetId()] = TrackSource{source->second, std::u16string()};
      } else if (i < paths.size()) {
        TrackFileMap()[track->GetId()] = TrackSource{paths[i], std::u16string()};
      }
      continue;
    }
    while (PtrListNode* node = NewTrackList.FindNode(track)) {
      NewTrackList.RemoveNode(node);
    }
    DeleteImportedTrack(track);
  }
  newTrackSources_.clear();
}

}  // namespace btd
