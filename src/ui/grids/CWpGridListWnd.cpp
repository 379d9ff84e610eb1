/*
 * Shows a track's points as a table, steps through its POIs and writes tracks to CSV, KML and NMEA
 * files. FillRows builds the row records once, settles the columns and hands both to the model,
 * which formats a cell's text and colour from its row and raw record when the view asks.
 * ResetLayout empties the model, the POI list and the filled-track mark before each fill, so a
 * fill that stops early leaves no rows and no filled track. RefillKeepingPlace wraps FillRows to
 * save and restore the user's position.
 */
#include "ui/grids/CWpGridListWnd.h"

#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>
#include <chrono>

#include "base/DisplayClock.h"
#include "base/Format.h"
#include "base/GeoCoord.h"
#include "base/GeoPoint.h"
#include "base/GpsTime.h"
#include "base/SettingsStore.h"
#include "log/PointGridWriters.h"
#include "platform/Prompter.h"
#include "store/krnLine_C.h"
#include "store/krnWayPoint_C.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/common/WaitCursor.h"
#include "ui/progress/ProgressWindow.h"
#include "web/PointDescription.h"

namespace btd {

namespace {

// How often a long fill lets the windows paint and take input.
constexpr std::chrono::milliseconds kFillYieldInterval{40};

// Initial widths by column flag.
constexpr int kColumnWidth[kPointColumnCount] = {
    80, 170, 170, 40, 60, 170, 170, 100, 170, 40, 170, 40, 60, 100, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80,
};

// Reads as a number below zero (leading blanks allowed).
bool ReadsNegative(const std::u16string& text) {
  // The sign is tested before parsing, so a text such as "12.5" costs no conversion. " -3.2" reads
  // as negative; "-0.0" has the sign but is not below zero.
  size_t i = text.find_first_not_of(u' ');
  if (i == std::u16string::npos || text[i] != u'-') {
    return false;
  }
  return ParseDouble(text.c_str() + i) < 0;
}

// The titles run parallel to the columns, one for each in the same order; the model finds a
// section's title by that position.
std::vector<QString> MakeTitles(const std::vector<int>& columns, const UnitSettings& units) {
  std::vector<QString> titles;
  titles.reserve(columns.size());
  for (int c : columns) {
    titles.push_back(Qs(PointColumnTitle(c, units, [](unsigned id) { return LoadUiString(id); })));
  }
  return titles;
}

}  // namespace

// ---- model

int PointGridModel::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so a valid parent has no rows; columnCount follows the same
  // rule.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PointGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// Rows, columns and titles change between one begin and end of reset, so the view never pairs new
// rows with old columns. The titles must match the columns in count and order, which is not
// checked here.
void PointGridModel::Reset(std::vector<PointGridRow> rows, std::vector<int> columns, std::vector<QString> titles,
                           const PointGridSettings& settings) {
  beginResetModel();
  rows_ = std::move(rows);
  columns_ = std::move(columns);
  titles_ = std::move(titles);
  settings_ = settings;
  endResetModel();
}

void PointGridModel::Clear() {
  beginResetModel();
  // Assigning a new vector gives back the memory of a large track, where clear() would keep the
  // capacity that RowBytes counts. The settings stay as the last Reset left them.
  rows_ = std::vector<PointGridRow>();
  columns_.clear();
  titles_.clear();
  endResetModel();
}

void PointGridModel::SetTitles(std::vector<QString> titles) {
  // Titles for another column set are dropped, as they would stand over the wrong columns.
  if (titles.size() != columns_.size()) {
    return;
  }
  titles_ = std::move(titles);
  if (!titles_.empty()) {
    emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(titles_.size()) - 1);
  }
}

void PointGridModel::SetHighlight(bool on) {
  if (highlight_ == on) {
    return;
  }
  highlight_ = on;
  // The corners given to dataChanged are inclusive, so an empty grid has no valid range to report.
  if (!rows_.empty() && !columns_.empty()) {
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
  }
}

// The row is not checked here: callers must pass one below rowCount(), as data() does. The result
// is null without a raw log map.
const CMTKLog* PointGridModel::RawOf(int r) const { return logs_ ? FindRowRaw(*logs_, rows_[r]) : nullptr; }

std::u16string PointGridModel::CellText(int r, int column) const {
  if (column < 0 || column >= kPointColumnCount) {
    return std::u16string();
  }
  // The raw record is looked up just for columns that read it, which spares the others a search at
  // each paint.
  const CMTKLog* raw = PointColumnOf(column).readsRaw ? RawOf(r) : nullptr;
  return PointColumnText(column, PointCellArgs{rows_[r], r, raw, settings_, PointTextUse::kGridCell});
}

QVariant PointGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
    return QVariant();
  }
  if (role == Qt::DisplayRole) {
    return Qs(CellText(index.row(), columns_[index.column()]));
  }
  // The colour depends on the row alone, so a whole row is painted alike. Both tests go by
  // position among the shown columns, the second and the twelfth, and the POI highlight wins when
  // both apply.
  if (role == Qt::BackgroundRole) {
    const int r = index.row();
    if (highlight_ && columns_.size() > 1 && CellText(r, columns_[1]) == u"B") {
      return QColor(255, 215, 0);
    }
    if (columns_.size() > 11 && ReadsNegative(CellText(r, columns_[11]))) {
      return QColor(0, 215, 255);
    }
  }
  return QVariant();
}

QVariant PointGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < static_cast<int>(titles_.size())) {
    return titles_[section];
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- grid

CWpGridListWnd::CWpGridListWnd(QWidget* parent) : QTableView(parent), columnFlags_(kPointColumnCount, true) {
  setObjectName(QStringLiteral("c1234"));
  // The model keeps this address. PointLogMap is declared before model_, so it is destroyed after
  // it.
  model_.SetRawLogs(&PointLogMap);
  PointLogMap.SetOwnedFileRemover(RemoveOwnedDumpCopy);
  setModel(&model_);
  verticalHeader()->hide();
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  horizontalHeader()->setHighlightSections(false);
}

// model_ is a member and is destroyed before the QTableView base, so the view lets go of it first.
CWpGridListWnd::~CWpGridListWnd() { setModel(nullptr); }

void CWpGridListWnd::ShowTrack(krnLine_C* track, int) {
  tooManyAskedFor_ = 0;  // a new selection asks again
  RefillKeepingPlace(track);
}

void CWpGridListWnd::RefreshTrack(krnLine_C* track) { RefillKeepingPlace(track); }

void CWpGridListWnd::RefillKeepingPlace(krnLine_C* track) {
  if (!track) {
    ResetLayout();
    return;
  }
  // The same track filled again (a read, an Options change) keeps the user's row and view.
  const bool same = filledTrack_ == track && filledTrackId_ == track->GetId();
  // The place must be read before FillRows, which resets the model and sets currentPoi_ to -1.
  const QModelIndex current = currentIndex();
  const int row = current.isValid() ? current.row() : -1;
  const int column = current.isValid() ? current.column() : 0;
  const int vertical = verticalScrollBar()->value();
  const int horizontal = horizontalScrollBar()->value();
  const int poi = currentPoi_;
  FillRows(track);
  // A track with too many rows leaves filledTrack_ null, so there is no place to go back to.
  if (!same || filledTrack_ != track) {
    return;
  }
  // The new fill may be smaller: a row past the end is dropped, while a column is clamped, so
  // column 11 of a grid now 10 wide becomes 9.
  if (row >= 0 && row < model_.rowCount()) {
    setCurrentIndex(model_.index(row, std::min(column, model_.columnCount() - 1)));
  }
  if (poi >= 0 && poi < static_cast<int>(poiRows_.size())) {
    currentPoi_ = poi;
  }
  // The scroll bars take the new rows' and columns' range first.
  doItemsLayout();
  verticalScrollBar()->setValue(vertical);
  horizontalScrollBar()->setValue(horizontal);
}

// tooManyAskedFor_ is left alone on purpose: each fill passes through here, and clearing it would
// make every refresh ask again.
void CWpGridListWnd::ResetLayout() {
  model_.Clear();
  filledTrack_ = nullptr;
  filledTrackId_ = 0;
  poiRows_.clear();
  currentPoi_ = -1;
}

int CWpGridListWnd::DecideColumns(krnLine_C* track) {
  // The stored set comes first, because AddRawColumns just turns flags on and never off.
  LoadWpGridListTerms(columnFlags_);
  return AddRawColumns(track);
}

int CWpGridListWnd::AddRawColumns(krnLine_C* track) {
  if (!track) {
    return kPointColumnCount;
  }
  RawColumnSwitches switches;
  uint32_t noted = 0;
  if (PointLogMap.LineRawColumns(track, &noted)) {
    switches.TakeBits(noted);  // as the import found them: no need to decode the dump again
  } else if (PointLogMap.GetCount() > 0) {
    // Without noted bits each point's record is looked up and its switches gathered; points with
    // no record add nothing.
    for (const krnWayPoint_C* p = track->GetFirstWaypoint(); p; p = p->GetNext()) {
      if (const CMTKLog* raw = PointLogMap.Find(p)) {
        switches.Take(*raw);
      }
    }
  }
  int shown = 0;
  for (int c = 0; c < kPointColumnCount; ++c) {
    if (switches.on[c]) {
      columnFlags_[c] = true;
    }
    shown += columnFlags_[c] ? 1 : 0;
  }
  return shown;
}

void CWpGridListWnd::FillRows(krnLine_C* track) {
  WaitCursor wait;
  ResetLayout();
  PointLogMap.ForgetDecoded();
  if (!track) {
    return;
  }
  ProgressWindow progress;
  progress.HideCancel();
  progress.Start();

  const int rowTotal = CountPointGridRows(track);

  PointGridSettings settings;
  settings.clock = DisplayClock::FromSettings();
  settings.latLongUnit = GetLatLongUnit();
  settings.units = GetUnitSettings();
  settings.units.distanceUnit = GetDistanceUnit();

  // The limit itself is still shown: 500000 rows fill the grid, 500001 give the columns and titles
  // without rows.
  if (rowTotal > kMaxPointGridRows) {
    DecideColumns(track);
    std::vector<int> columns = ShownPointColumns(columnFlags_);
    std::vector<QString> titles = MakeTitles(columns, settings.units);
    model_.Reset({}, std::move(columns), std::move(titles), settings);
    progress.Collapse();
    // Once per selection of the track: the refreshes that follow (an import, a colour edit, the
    // export itself) show it again without asking again.
    if (tooManyAskedFor_ == track->GetId()) {
      return;
    }
    // The id is noted before the box opens, so a refresh during the question or the export finds
    // it and returns above.
    tooManyAskedFor_ = track->GetId();
    if (ShowMessageBox(LoadUiString(530), MB_YESNO, this) == IDYES && onExportInstead) {
      onExportInstead();
    }
    return;
  }
  progress.SetPosRange(0, rowTotal);

  // The windows are served a few times a second, not at every percent: a short track's hundred
  // yields cost more than its rows.
  auto lastYield = std::chrono::steady_clock::now();
  // Yields come at least 40 ms apart, at most 25 a second, and a shorter fill has none. Input
  // handled in a yield meets the emptied model, since the new rows go in after the build.
  PointGridFill fill = BuildPointGridRows(track, PointLogMap, [&progress, &lastYield](int row, int) {
    progress.SetPos(row);
    const auto now = std::chrono::steady_clock::now();
    if (now - lastYield >= kFillYieldInterval) {
      lastYield = now;
      ProgressWindow::Yield();
    }
  });
  poiRows_ = std::move(fill.buttonRows);

  // The stored column set and what the track's own fields switch on: the same columns every time
  // the track is shown, the first time of a run included.
  LoadWpGridListTerms(columnFlags_);
  // Same merge as in AddRawColumns, but with the switches gathered while the rows were built, so
  // the points are not walked again.
  for (int c = 0; c < kPointColumnCount; ++c) {
    if (fill.switches.on[c]) {
      columnFlags_[c] = true;
    }
  }
  std::vector<int> columns = ShownPointColumns(columnFlags_);
  // The titles must be made before the next line moves the columns away.
  std::vector<QString> titles = MakeTitles(columns, settings.units);
  model_.Reset(std::move(fill.rows), std::move(columns), std::move(titles), settings);
  // Set only once the rows are in the model, so a non-null filledTrack_ means its rows were
  // filled. The id is kept too, since a later track could get the same address.
  filledTrack_ = track;
  filledTrackId_ = track->GetId();

  rowHeight_ = fontMetrics().height();
  verticalHeader()->setDefaultSectionSize(rowHeight_ + 4);
  const std::vector<int>& shown = model_.Columns();
  for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
    // i is a position on screen, while shown[i] is the column flag that picks the width: with flag
    // 5 at position 3 the set width is 170, and a text needing 210 widens it to 210.
    if (i != 2 && i != 3 && i != 4 && i != 10) {
      resizeColumnToContents(i);  // the wider of the title and the texts
    } else {
      // These keep their set width unless their title or texts need more.
      setColumnWidth(i,
                     std::max({kColumnWidth[shown[i]], horizontalHeader()->sectionSizeHint(i), sizeHintForColumn(i)}));
    }
  }
  progress.Collapse();
}

void CWpGridListWnd::SetColumnTitles() {
  model_.SetTitles(MakeTitles(model_.Columns(), model_.Settings().units));
  horizontalHeader()->viewport()->update();
}

void CWpGridListWnd::SetHighlightPoi(bool on) {
  model_.SetHighlight(on);
  viewport()->update();
}

QVariant CWpGridListWnd::GetCellBackColor(int row) const {
  if (row < 0 || row >= model_.rowCount() || model_.columnCount() == 0) {
    return QVariant();
  }
  // Column 0 stands for the row, as data() gives every cell of a row the same background.
  return model_.data(model_.index(row, 0), Qt::BackgroundRole);
}

void CWpGridListWnd::FocusRow(int row) {
  QModelIndex index = model_.index(row, 0);
  setCurrentIndex(index);
  scrollTo(index);
}

void CWpGridListWnd::GoFirstPoi() {
  if (poiRows_.empty()) {
    currentPoi_ = -1;
    return;
  }
  // currentPoi_ is an index into poiRows_, not a grid row: with poiRows_ {4, 9, 30}, 0 focuses row
  // 4.
  currentPoi_ = 0;
  FocusRow(poiRows_[0]);
}

void CWpGridListWnd::GoLastPoi() {
  if (poiRows_.empty()) {
    currentPoi_ = -1;
    return;
  }
  currentPoi_ = static_cast<int>(poiRows_.size()) - 1;
  FocusRow(poiRows_[currentPoi_]);
}

void CWpGridListWnd::GoNextPoi() {
  if (poiRows_.empty()) {
    currentPoi_ = -1;
    return;
  }
  // After a fill currentPoi_ is -1, so the first step lands on POI 0. At the last POI nothing
  // moves; there is no wrap to the first.
  if (currentPoi_ < static_cast<int>(poiRows_.size()) - 1) {
    ++currentPoi_;
    FocusRow(poiRows_[currentPoi_]);
  }
}

void CWpGridListWnd::GoPrevPoi() {
  if (poiRows_.empty()) {
    currentPoi_ = -1;
    return;
  }
  // Both -1 (none chosen yet) and 0 (the first) stay where they are.
  if (currentPoi_ > 0) {
    --currentPoi_;
    FocusRow(poiRows_[currentPoi_]);
  }
}

// ---- files

bool CWpGridListWnd::ExportCsv(const char16_t* path, const PtrList& tracks, int) {
  PointGridSettings settings;
  settings.clock = DisplayClock::FromSettings();
  settings.units = GetUnitSettings();
  settings.units.distanceUnit = GetDistanceUnit();
  // Each track's block has the columns the grid would show for it.
  PointLogMap.ForgetDecoded();
  // The column settings are read once for the file, not once per track.
  std::vector<bool> terms(columnFlags_.size(), true);
  LoadWpGridListTerms(terms);
  return WritePointGridCsv(
      path, tracks, PointLogMap,
      [this, &terms](krnLine_C* track) {
        // Each track starts again from the stored set; otherwise the raw columns one track
        // switches on would carry over to the next. The shown grid is unaffected, as the model has
        // its own column list.
        columnFlags_ = terms;
        AddRawColumns(track);
        return ShownPointColumns(columnFlags_);
      },
      settings);
}

bool CWpGridListWnd::ExportKml(const char16_t* path, const PtrList& tracks, int, bool simplify, int, bool poiIcons) {
  PointLogMap.ForgetDecoded();
  return WritePointGridKml(path, tracks, PointLogMap, simplify, poiIcons, FormatPointDescriptionHtml);
}

bool CWpGridListWnd::ExportNmea(const char16_t* path, const PtrList& tracks) {
  PointLogMap.ForgetDecoded();
  // Each point's own record gives its DOPs and satellites, whichever track the grid shows.
  return WritePointGridNmea(path, tracks, PointLogMap);
}

}  // namespace btd
