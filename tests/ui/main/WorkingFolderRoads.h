#pragma once
// What the tests of a working folder that refuses writes share: the user who answers the messages,
// the track selection and the session picker; the tracks and POIs in memory, in the store as the
// project's connection reads it and in the file as a connection of its own does; the tracks a saved
// GPX file holds; a drive logger's session file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/GpsTime.h"
#include "fakes/StorePois.h"
#include "log/MsdBinRecord.h"
#include "store/ObjTypeTable.h"
#include "store/krnLibDB_C.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnObjTable_C.h"
#include "store/krnPOI_C.h"
#include "store/krnProject_C.h"
#include "store/krnSQLiteDB_C.h"
#include "store/krnWayPoint_C.h"
#include "ui/common/UiPrompter.h"
#include "ui/drive/CDlgMsdReadLog.h"
#include "ui/grids/CSelectTrackDlg.h"

namespace btd::testing {

// The user: OK to each message but Cancel to an OK/Cancel question (the logger's memory is never
// cleared here), the next queued path to each file dialog, and the handlers' answers to the track
// selection and the session picker (by default every row ticked, OK).
class RoadUser : public UiPrompter {
 public:
  RoadUser() : previous_(SetUiPrompter(this)) {}
  ~RoadUser() override { SetUiPrompter(previous_); }
  RoadUser(const RoadUser&) = delete;
  RoadUser& operator=(const RoadUser&) = delete;

  int MessageBox(const MessageBoxRequest& request) override {
    messages.push_back(request.text);
    const unsigned kind = request.style & 0xF;
    return kind == MB_YESNO ? IDNO : kind == MB_OKCANCEL ? IDCANCEL : IDOK;
  }
  bool FileDialog(const FileDialogRequest&, FileDialogResult* out) override {
    if (files.empty()) {
      return false;
    }
    out->paths = {files.front()};
    out->filterIndex = 1;
    files.erase(files.begin());
    return true;
  }
  int RunDialog(BtdDialog& dialog) override {
    dialog.EnsureInitialized();
    if (auto* select = dynamic_cast<CSelectTrackDlg*>(&dialog)) {
      ++selections;
      return selection ? selection(*select) : IDOK;
    }
    if (auto* picker = dynamic_cast<CDlgMsdReadLog*>(&dialog)) {
      for (int r = 0; r < picker->Grid()->RowCount(); ++r) {
        picker->Grid()->SetRowChecked(r, true);
      }
      picker->OnOK();
      return IDOK;
    }
    dialog.setResult(IDOK);
    return IDOK;
  }

  // Whether a message since the index holds the text (by default: the command stopped with nothing
  // of it added).
  bool StoppedSince(size_t from, const std::u16string& text = u"Nothing of the file was added") const {
    for (size_t i = from; i < messages.size(); ++i) {
      if (messages[i].find(text) != std::u16string::npos) {
        return true;
      }
    }
    return false;
  }
  // The messages since the index, one a line.
  std::u16string SaidSince(size_t from) const {
    std::u16string said;
    for (size_t i = from; i < messages.size(); ++i) {
      said += messages[i] + u"\n";
    }
    return said;
  }

  std::vector<std::u16string> files;
  std::vector<std::u16string> messages;
  std::function<int(CSelectTrackDlg&)> selection;
  int selections = 0;

 private:
  UiPrompter* previous_;
};

// The live tracks with their point counts; negative ids count points of no live track.
using TrackPoints = std::map<int32_t, int>;

inline TrackPoints TracksInMemory(krnProject_C* project) {
  TrackPoints tracks;
  krnObjTable_C* table = project->GetLibrary()->GetDB()->GetObjTable(kObjLine);
  for (uint32_t id = 1; table && id <= table->GetHighestId(); ++id) {
    krnObj_C* rec = table->Get(static_cast<int32_t>(id));
    krnLine_C* line = rec ? rec->As<krnLine_C>() : nullptr;
    if (!line || line->IsDeleted() || line->IsGroup()) {
      continue;
    }
    int points = 0;
    for (krnWayPoint_C* p = line->GetFirstWaypoint(); p; p = p->GetNext()) {
      ++points;
    }
    tracks[line->GetId()] = points;
  }
  return tracks;
}

// The rows as the project's own connection reads them.
inline TrackPoints TracksInStore(krnProject_C* project) {
  TrackPoints tracks;
  krnSQLiteDB_C* db = project->GetLibrary()->GetDB()->GetConnection();
  bool row = false;
  if (!db->Prepare(u"SELECT fID FROM Line WHERE fZero=0 AND fIsGroup=0;")) {
    return {{-1, -1}};
  }
  while (db->Step(&row) && row) {
    tracks[db->ColumnInt(1)] = 0;
  }
  db->Finalize();
  if (!db->Prepare(u"SELECT fParentID, COUNT(*) FROM WP WHERE fZero=0 GROUP BY fParentID;")) {
    return {{-1, -1}};
  }
  while (db->Step(&row) && row) {
    auto it = tracks.find(db->ColumnInt(1));
    if (it != tracks.end()) {
      it->second = db->ColumnInt(2);
    } else {
      tracks[-db->ColumnInt(1)] = db->ColumnInt(2);
    }
  }
  db->Finalize();
  return tracks;
}

// The rows of the store file, read by a connection of its own (what a restart would find).
inline TrackPoints TracksInFile(const std::string& path) {
  TrackPoints tracks;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return {{-1, -1}};
  }
  sqlite3_stmt* stmt = nullptr;
  bool ok = sqlite3_prepare_v2(db, "SELECT fID FROM Line WHERE fZero=0 AND fIsGroup=0;", -1, &stmt, nullptr) == 0;
  int rc = SQLITE_DONE;
  while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    tracks[sqlite3_column_int(stmt, 0)] = 0;
  }
  ok = ok && rc == SQLITE_DONE;
  sqlite3_finalize(stmt);
  stmt = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "SELECT fParentID, COUNT(*) FROM WP WHERE fZero=0 GROUP BY fParentID;", -1, &stmt,
                                nullptr) == 0;
  while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    auto it = tracks.find(sqlite3_column_int(stmt, 0));
    if (it != tracks.end()) {
      it->second = sqlite3_column_int(stmt, 1);
    } else {
      tracks[-sqlite3_column_int(stmt, 0)] = sqlite3_column_int(stmt, 1);
    }
  }
  ok = ok && rc == SQLITE_DONE;
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return ok ? tracks : TrackPoints{{-2, -2}};
}

inline int CountPoints(const TrackPoints& tracks) {
  int n = 0;
  for (const auto& [id, points] : tracks) {
    n += points;
  }
  return n;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline int CountTracksInGpx(const std::string& path) {
  const std::string text = ReadAll(path);
  int n = 0;
  for (size_t at = text.find("<trk>"); at != std::string::npos; at = text.find("<trk>", at + 1)) {
    ++n;
  }
  return n;
}

// A drive logger's session file: count records a second apart on the day, every fifth a button press.
inline std::string SessionBytes(int day, int count) {
  std::string s(static_cast<size_t>(count) * MsdBinRecord::kSize, '\0');
  for (int i = 0; i < count; ++i) {
    MsdBinRecord r;
    r.reason = i % 5 == 4 ? 'B' : 'T';
    r.latitude = 4807.038 + i * 0.001;
    r.longitude = 1131.0 + i * 0.001;
    r.utc = static_cast<uint32_t>(MakeTime64Utc(2022, 8, day, 10, i / 60 % 60, i % 60));
    r.speed = 36.0f;
    r.height = 512.5f;
    r.fixMode = 3;
    r.Encode(reinterpret_cast<uint8_t*>(&s[static_cast<size_t>(i) * MsdBinRecord::kSize]));
  }
  return s;
}

// Compares the point counts of the tracks made with those expected, in id order.
inline void ExpectSameTracks(const TrackPoints& made, const TrackPoints& expected) {
  std::vector<int> a, b;
  for (const auto& [id, points] : made) {
    a.push_back(points);
  }
  for (const auto& [id, points] : expected) {
    b.push_back(points);
  }
  EXPECT_EQ(a, b) << "the command's tracks are whole";
}

}  // namespace btd::testing
