#pragma once
// The point grid: one row per point of the shown track, with up to 27 columns that mix the project
// point's values with the fields of its raw log record. The rows and the texts of the columns come
// from log/PointGridColumns.h; the cells are formatted when the view asks for them. The grid also holds what the
// imports leave for it: the raw records of the points, the tracks of the last read and the source files of confirmed
// tracks.
#include <QAbstractTableModel>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/PtrList.h"
#include "base/UnitSettings.h"
#include "log/PointGridColumns.h"
#include "log/RawLogMap.h"
#include "platform/FileStamp.h"

namespace btd {

class MTKLogList;
class krnLine_C;
class krnProject_C;
class krnType_C;
class krnWayPoint_C;

// More rows than this are not shown; the user is offered the export instead.
inline constexpr int kMaxPointGridRows = 500000;

class PointGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The raw records the cells read; they are looked up at each request, so that no row holds on
  // to an entry that may go.
  void SetRawLogs(const RawLogMap* logs) { logs_ = logs; }
  const CMTKLog* RawOf(int row) const;
  // Replaces everything at once.
  void Reset(std::vector<PointGridRow> rows, std::vector<int> columns, std::vector<QString> titles,
             const PointGridSettings& settings);
  void Clear();
  // New column titles for the shown columns, in their order.
  void SetTitles(std::vector<QString> titles);

  const std::vector<int>& Columns() const { return columns_; }
  const PointGridSettings& Settings() const { return settings_; }
  const std::vector<PointGridRow>& Rows() const { return rows_; }
  // The text of a row's cell of a column flag.
  std::u16string CellText(int row, int column) const;
  void SetHighlight(bool on);
  bool IsHighlight() const { return highlight_; }
  // Bytes held for the rows (the row table and its capacity).
  size_t RowBytes() const { return rows_.capacity() * sizeof(PointGridRow); }

 private:
  std::vector<PointGridRow> rows_;
  std::vector<int> columns_;
  std::vector<QString> titles_;
  PointGridSettings settings_;
  const RawLogMap* logs_ = nullptr;
  bool highlight_ = false;
};

class CWpGridListWnd : public QTableView {
  Q_OBJECT

 public:
  explicit CWpGridListWnd(QWidget* parent = nullptr);
  ~CWpGridListWnd() override;

  // A track chosen to be shown: it is filled, and a track too big to show asks what to do.
  void ShowTrack(krnLine_C* track, int ignored = 0);
  // The shown track filled again after a change of the project: a track too big to show asks only
  // when it was not asked about since it was chosen.
  void RefreshTrack(krnLine_C* track);
  void FillRows(krnLine_C* track);
  // Sets the column flags: the stored set, plus the optional columns the track's raw data switches
  // on. Returns the number of shown columns.
  int DecideColumns(krnLine_C* track);
  // Adds to the column flags the raw columns the track's records have values for; the count shown.
  int AddRawColumns(krnLine_C* track);
  void ResetLayout();
  // Every column title again in the UI language, with the units of the last fill.
  void SetColumnTitles();
  void SetHighlightPoi(bool on);
  void GoFirstPoi();
  void GoLastPoi();
  void GoNextPoi();
  void GoPrevPoi();

  // File writers of Save to file (log/PointGridWriters.h) over this grid's raw records and columns;
  // each is false at once for an empty list.
  bool ExportCsv(const char16_t* path, const PtrList& tracks, int ignored);
  bool ExportKml(const char16_t* path, const PtrList& tracks, int unused1, bool simplify, int unused2, bool poiIcons);
  bool ExportNmea(const char16_t* path, const PtrList& tracks);

  PointGridModel* Model() { return &model_; }
  const std::vector<bool>& ColumnFlags() const { return columnFlags_; }
  const std::vector<int>& PoiRows() const { return poiRows_; }
  int CurrentPoi() const { return currentPoi_; }
  // The cell background the grid paints; invalid for the default.
  QVariant GetCellBackColor(int row) const;

  // Runs instead of the grid when a track has too many points and the user wants the export.
  std::function<void()> onExportInstead;

  // ---- Imports of ".bin" files into the active project
  // Reads a drive logger's session file (records as the model writes them) and builds its tracks,
  // headed by the device name. Every new track is appended to NewTrackList (with this file as its
  // source); returns the first, or none when nothing was imported.
  krnLine_C* ImportMsdBinFile(const std::u16string& path, int modelIndex, const std::u16string& deviceName);
  // Reads a serial logger's saved memory dump, splits it into tracks by the SeparateTrackMinute option
  // and lets the user keep some of them; the kept points get their raw records. isDump tells whether
  // the file held any dump record. True when a track was kept.
  bool ImportSerialDumpFile(const std::u16string& path, bool* isDump);
  // Copies a drive logger's session file into the working folder, whole or not at all, under its own
  // name or, when a file stands there, under a name of its own ("S-2.BIN"): the BIN of the file's
  // tracks, kept by ConfirmImportedTracks, which removes it when no kept track needs it. The copy's
  // path; empty when none could be made, the user then told why when tell is set.
  std::u16string KeepSessionCopy(const std::u16string& path, bool tell = true);
  // Asks which of the tracks in NewTrackList to keep; the others are deleted (all of them on
  // Cancel). The paths are the files the tracks came from, appended to SourceFiles. A kept track of a
  // session file has the program's copy of it as its BIN, or none when no copy could be made.
  void ConfirmImportedTracks(const std::vector<std::u16string>& paths);
  bool BuildTracksFromMTKLog(MTKLogList* list, krnProject_C* project, krnType_C* lineType, PtrList* newTracks,
                             const std::u16string& deviceName);
  // Deletes the track with its POIs, the raw records of its points and the file it came from.
  void DeleteImportedTrack(krnLine_C* track);

  // ---- What the reads and imports leave here
  RawLogMap PointLogMap;
  PtrList NewTrackList;  // krnLine_C*: the tracks of the last read
  std::vector<std::u16string> SourceFiles;
  krnLine_C* shownTrack = nullptr;

 private:
  void FocusRow(int row);
  // Fills the grid with the track; when it shows that track already, the selected row, the current
  // POI and the scroll stay where they were.
  void RefillKeepingPlace(krnLine_C* track);

  PointGridModel model_;
  std::vector<bool> columnFlags_;
  std::vector<int> poiRows_;
  int currentPoi_ = -1;
  int rowHeight_ = -1;
  const krnLine_C* filledTrack_ = nullptr;  // the track whose rows are shown
  int32_t filledTrackId_ = 0;               // and its id, 0 with none
  int32_t tooManyAskedFor_ = 0;             // the track whose "too many points" question was asked, 0 none
  std::unordered_map<int32_t, std::u16string> newTrackSources_;  // line id -> the file it came from
  // The session files read since the last confirmation -> the program's copy (empty: none).
  std::unordered_map<std::u16string, std::u16string> sessionCopies_;
  std::unordered_map<std::u16string, FileStamp> sessionStamps_;  // copy -> its stamp when made
};

// Where the kept imported tracks came from (line id -> path): the file the user named, or the
// download's dump.
const std::u16string* FindTrackSourceFile(const krnLine_C* track);
// The program's own copy, in the working folder, of the dump a kept track was read from file with:
// the bytes imported, which its points' raw records are read from; or of its session file, while
// that copy is the one made then. NULL when the track has none.
const std::u16string* FindTrackDumpCopy(const krnLine_C* track);
// The raw bytes a track's BIN is: none known (an NMEA file), its own file, gone from the working
// folder, or more than one file's (a merge of tracks of two sources).
struct TrackBin {
  enum Kind { kNone, kOwn, kLost, kMixed };
  Kind kind = kNone;
  std::u16string path;  // with kOwn
};
TrackBin FindTrackBin(const krnLine_C* track);
// The merged track's BIN from the BINs its parts had before the merge: one file's only when every
// part's was that file.
void NoteMergedTrack(const krnLine_C* merged, const std::vector<TrackBin>& parts);
// The track of the id is gone from the project: the id may be given to another.
void ForgetTrackSource(int32_t trackId);
// Whether a kept track was read from file as a dump or a session file: its BIN is then the program's
// copy or none, never the user's file, which may have changed since.
bool IsTrackOfDumpReadFromFile(const krnLine_C* track);
// Removes a dump copy of the program's own that the point grid no longer shows: once the store command
// open now has committed, and never while a kept track's BIN is that copy.
void RemoveOwnedDumpCopy(const std::u16string& path);
// Forgets every recorded source (before a new read from the logger).
void ClearTrackSourceFiles();
// The dump a download's track was made from, whatever its name: the track's BIN. Empty when the dump
// could be kept in memory only: the track then has no BIN.
void SetTrackSourceFile(const krnLine_C* track, const std::u16string& path);

}  // namespace btd
