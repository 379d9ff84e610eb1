/*
 * Lists the session files of one drive folder with a check box each and hands the paths of the
 * ticked ones to the caller. The model and the racing type select the folder, the grid scans it,
 * and OnOK collects the result. Titles live in the grid's model and full paths in the dialog's
 * paths_, joined by nothing but the row number, so both must be filled in the same pass and order.
 * The session folder and erase mode must be set before OnInitDialog runs, since it reads them for
 * the first scan.
 */
#include "ui/drive/CDlgMsdReadLog.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include "base/DrivePath.h"
#include "base/FileInfo.h"
#include "config/DriveSessionFiles.h"
#include "device/progress/CommandUi.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/common/WindowFit.h"
#include "ui/grids/CSelectTrackDlg.h"

namespace btd {

namespace {

constexpr unsigned kRecordNameTitle = 450;
constexpr unsigned kChooseType = 451;
constexpr unsigned kCircuit = 452;
constexpr unsigned kDrag = 453;
constexpr unsigned kRally = 454;
constexpr unsigned kDataLog = 456;
constexpr unsigned kRacingTypeLabel = 507;
constexpr unsigned kOkText = 61195;
constexpr unsigned kCancelText = 61196;
constexpr unsigned kEraseTitle = 4419;      // "The ticked sessions will be deleted"
constexpr unsigned kTrackTypeLabel = 4420;  // "Track Type:"
constexpr unsigned kWaypointItem = 4421;    // "Waypoint"

// These models start on the CIRCUIT folder with the racing type box shown; any other model starts
// on GPSLOG with that box hidden. The rally models 5 and 6 lie inside this range.
bool IsRacingModel(int model) { return model >= 4 && model <= 7; }

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, because an empty one is found at every
// position.
void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

// ---- model

void CGridBinFileModel::Reset(std::vector<QString> titles) {
  // Both lists change inside one reset and keep the same length, which lets data() index either
  // after a single row check. The reset drops all ticks, and it also makes the column fitter
  // forget a width the user had dragged.
  beginResetModel();
  titles_ = std::move(titles);
  checked_.assign(titles_.size(), false);
  endResetModel();
}

int CGridBinFileModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

int CGridBinFileModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant CGridBinFileModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) {
    return QVariant();
  }
  if (index.column() == 0) {
    return role == Qt::CheckStateRole
               ? QVariant(checked_[static_cast<size_t>(index.row())] ? Qt::Checked : Qt::Unchecked)
               : QVariant();
  }
  return role == Qt::DisplayRole ? QVariant(titles_[static_cast<size_t>(index.row())]) : QVariant();
}

bool CGridBinFileModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) {
    return false;
  }
  // Only Qt::Checked ticks the row; any other value, a partial check included, unticks it.
  SetChecked(index.row(), value.toInt() == Qt::Checked);
  return true;
}

Qt::ItemFlags CGridBinFileModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0) {
    f |= Qt::ItemIsUserCheckable;
  }
  return f;
}

QVariant CGridBinFileModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 1) {
    return Qs(LoadUiString(kRecordNameTitle));
  }
  return QVariant();
}

void CGridBinFileModel::SetChecked(int row, bool checked) {
  if (row < 0 || row >= rowCount()) {
    return;
  }
  checked_[static_cast<size_t>(row)] = checked;
  const QModelIndex i = index(row, 0);
  emit dataChanged(i, i, {Qt::CheckStateRole});
}

// An empty list returns early because there would be no first and last row to name in dataChanged.
void CGridBinFileModel::SetAllChecked(bool checked) {
  if (titles_.empty()) {
    return;
  }
  checked_.assign(titles_.size(), checked);
  emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

// ---- grid

CGridBinFileList::CGridBinFileList(int modelIndex, QWidget* parent)
    : QTableView(parent), header_(new SelTrackCheckHeader(this)), racingTitle_(IsRacingModel(modelIndex)) {
  header_->SetChecked(false);
  setHorizontalHeader(header_);
  setModel(&model_);
  verticalHeader()->hide();
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The sections exist only once the model is set, so this has to follow setModel. FitColumns
  // gives a Fixed section just its minimum, which keeps the tick column at 30 while column 1, the
  // filler, takes the remaining room.
  header_->setSectionResizeMode(0, QHeaderView::Fixed);
  header_->resizeSection(0, 30);
  header_->resizeSection(1, 250);
  // The fitter connects to the header and model the grid has at this moment, so both must be
  // installed before.
  AutoFitColumns(*this, {30, 250}, 1);
  connect(header_, &SelTrackCheckHeader::checkClicked, this, [this](bool checked) { SetHeaderChecked(checked); });
}

void CGridBinFileList::SetHeaderChecked(bool checked) {
  header_->SetChecked(checked);
  model_.SetAllChecked(checked);
}

void CGridBinFileList::Clear() {
  header_->SetChecked(false);
  model_.Reset({});
}

void CGridBinFileList::Fill() {
  CommandBusyCursor wait;
  // Old rows and paths go first, so an empty folder name leaves an empty grid and an empty path
  // list.
  Clear();
  if (paths_) {
    paths_->clear();
  }
  std::vector<QString> titles;
  const DisplayClock clock = DisplayClock::FromSettings();
  if (!folder_.empty()) {
    CFileInfoArray found;
    // The order of this array becomes the row order: paths descending, so of two names that differ
    // in a number of equal length the higher one comes first.
    found.AddDir(WideString(folder_), WideString(u"*"), false, kSortPathDescending, true);
    for (const CFileInfo& info : found) {
      const std::u16string& path = info.GetFullPath().str();
      // The name alone decides: a folder above it may hold ".BIN" too. Folders are never sessions.
      const std::u16string name = path.substr(std::min(folder_.size(), path.size()));
      if (info.IsDirectory() || info.GetSize() == 0 || name.find(u".BIN") == std::u16string::npos) {
        continue;
      }
      // The path is added only after the skip test and in the same turn as its title, so row n of
      // the grid is entry n of the path list.
      if (paths_) {
        paths_->push_back(path);
      }
      // The last four characters are taken as the extension: "RUN1.BIN" gives "RUN1". A name of
      // four characters or fewer, such as ".BIN" itself, gives an empty base.
      const std::u16string base = name.size() > 4 ? name.substr(0, name.size() - 4) : std::u16string();
      titles.push_back(Qs(SessionFileTitle(base, racingTitle_, clock)));
    }
  }
  model_.Reset(std::move(titles));
  header_->resizeSection(0, 30);
  header_->resizeSection(1, 250);
  AutoFitColumns(*this, {30, 250}, 1);
}

// ---- dialog

CDlgMsdReadLog::CDlgMsdReadLog(int modelIndex, QWidget* parent)
    : BtdDialog(parent), model_(modelIndex), rally_(modelIndex == 5 || modelIndex == 6) {
  setObjectName(QStringLiteral("c587"));
  setWindowTitle(QString());
  racingLabel_ = new QLabel(QStringLiteral("Racing Type:"), this);
  racingLabel_->setObjectName(ControlName(1061));
  racingLabel_->setGeometry(Dlu(7, 9, 60, 8));
  racing_ = new QComboBox(this);
  racing_->setObjectName(ControlName(1062));
  racing_->setGeometry(Dlu(70, 7, 120, 12));
  trackLabel_ = new QLabel(QStringLiteral("Track Type:"), this);
  trackLabel_->setObjectName(ControlName(1148));
  // Shares its place with the racing label, as the two combo boxes share theirs. OnInitDialog
  // hides at least one of the pairs, and both when a non-racing model is in erase mode.
  trackLabel_->setGeometry(Dlu(7, 9, 60, 8));
  trackType_ = new QComboBox(this);
  trackType_->setObjectName(ControlName(1070));
  trackType_->setGeometry(Dlu(70, 7, 120, 12));
  grid_ = new CGridBinFileList(modelIndex, this);
  grid_->setObjectName(ControlName(1063));
  grid_->setGeometry(Dlu(7, 25, 229, 155));
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(ControlName(1));
  ok_->setGeometry(Dlu(132, 187, 50, 14));
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(ControlName(2));
  cancel_->setGeometry(Dlu(186, 187, 50, 14));
  resize(Dlu(0, 0, 243, 208).size());
  // The anchors measure from the size the controls were laid out for, so this follows the resize
  // above.
  anchors_.SetBase(size());
  anchors_.Add(grid_, {0, 0}, {100, 100});
  anchors_.Add(ok_, {100, 100}, {100, 100});
  anchors_.Add(cancel_, {100, 100}, {100, 100});
  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { EndDialog(2); });
  // Filling a combo box can change its index by itself; the check keeps such changes from starting
  // a scan before the dialog is set up.
  connect(racing_, &QComboBox::currentIndexChanged, this, [this](int) {
    if (IsInitialized()) {
      OnRacingTypeChange();
    }
  });
  connect(trackType_, &QComboBox::currentIndexChanged, this, [this](int) {
    if (IsInitialized()) {
      OnTrackTypeChange();
    }
  });
}

void CDlgMsdReadLog::SetSessionFolder(const std::u16string& folder) {
  // The root is kept with a trailing slash: "/mnt/d" becomes "/mnt/d/". An empty root stays empty,
  // which Resolved takes as no folder at all.
  sessionRoot_ = folder;
  if (!sessionRoot_.empty() && sessionRoot_.back() != u'/') {
    sessionRoot_.push_back(u'/');
  }
}

// The item numbers follow the order in which OnInitDialog inserts the entries. The rally entry
// pushes the data log from 3 to 4, so item 3 is RALLY for model 5 but GPSLOG for model 4. The
// prompt at 0 and an index of -1 give no folder.
std::u16string CDlgMsdReadLog::RacingFolder(int item) const {
  switch (item) {
    case 1:
      return u"CIRCUIT";
    case 2:
      return u"DRAG";
    case 3:
      return rally_ ? u"RALLY" : u"GPSLOG";
    case 4:
      return rally_ ? u"GPSLOG" : std::u16string();
    default:
      return std::u16string();
  }
}

std::u16string CDlgMsdReadLog::Resolved(const std::u16string& subFolder) const {
  // An empty result makes Fill list nothing. Otherwise the result ends in a slash, which Fill
  // relies on when it cuts the folder's length off each path to get the bare name.
  if (subFolder.empty() || sessionRoot_.empty()) {
    return std::u16string();
  }
  // The drive may spell the folder in any letter case.
  return ResolveDrivePath(sessionRoot_, subFolder) + u"/";
}

void CDlgMsdReadLog::OnInitDialog() {
  ok_->setText(Qs(LoadUiString(kOkText)));
  cancel_->setText(Qs(LoadUiString(kCancelText)));
  racingLabel_->setText(Qs(LoadUiString(kRacingTypeLabel)));
  trackLabel_->setText(Qs(LoadUiString(kTrackTypeLabel)));

  {
    const QSignalBlocker block(racing_);
    racing_->insertItem(0, Qs(LoadUiString(kChooseType)));
    racing_->insertItem(1, Qs(LoadUiString(kCircuit)));
    racing_->insertItem(2, Qs(LoadUiString(kDrag)));
    if (rally_) {
      racing_->insertItem(3, Qs(LoadUiString(kRally)));
    }
    // Inserting at the end puts the data log at 4 with the rally entry and at 3 without it, as
    // RacingFolder expects.
    racing_->insertItem(racing_->count(), Qs(LoadUiString(kDataLog)));
  }

  // With the signals blocked, OnRacingTypeChange does not run for the first choice, so the
  // matching folder is named by hand here.
  std::u16string folder;
  if (IsRacingModel(model_)) {
    const QSignalBlocker block(racing_);
    racing_->setCurrentIndex(1);
    folder = u"CIRCUIT";
    trackLabel_->hide();
    trackType_->hide();
  } else {
    const QSignalBlocker block(racing_);
    // Entry 3 is the data log here, because a model outside the racing range has no rally entry.
    racing_->setCurrentIndex(3);
    folder = u"GPSLOG";
    racingLabel_->hide();
    racing_->hide();
  }

  if (eraseMode_) {
    // Not the read picker's look: the title says what OK does to the ticked files.
    setWindowTitle(Qs(LoadUiString(kEraseTitle)));
    trackLabel_->hide();
    trackType_->hide();
    // OK deletes the ticked sessions: Enter cancels.
    ok_->setDefault(false);
    // An auto-default button becomes the default again when it gets the focus, so clearing the
    // default alone would not keep Enter away from it.
    ok_->setAutoDefault(false);
    cancel_->setDefault(true);
  } else {
    // In erase mode this box stays empty with index -1, so OnOK cannot take the POI branch there
    // and returns the .BIN paths themselves.
    const QSignalBlocker block(trackType_);
    trackType_->insertItem(0, Qs(LoadUiString(kWaypointItem)));
    trackType_->insertItem(1, QStringLiteral("POI"));
    trackType_->setCurrentIndex(0);
  }

  // The path list and the folder must both be set before Fill, which reads them.
  grid_->SetPathList(&paths_);
  grid_->SetFolder(Resolved(folder));
  grid_->Fill();
}

void CDlgMsdReadLog::resizeEvent(QResizeEvent* event) {
  BtdDialog::resizeEvent(event);
  anchors_.Apply(event->size());
}

void CDlgMsdReadLog::OnRacingTypeChange() {
  const int item = racing_->currentIndex();
  // The prompt at item 0 disables OK, and its empty folder clears the grid.
  ok_->setEnabled(item > 0);
  grid_->SetFolder(Resolved(RacingFolder(item)));
  grid_->Fill();
}

// The folder stays the same, so the same files are listed again but every tick is lost. The chosen
// type itself matters only in OnOK.
void CDlgMsdReadLog::OnTrackTypeChange() { grid_->Fill(); }

void CDlgMsdReadLog::OnOK() {
  // For models 0 to 2 with the second entry chosen, the returned paths name the .POI file beside
  // each listed .BIN: "/mnt/d/GPSLOG/A.BIN" becomes "/mnt/d/GPSLOG/A.POI".
  const bool poi = model_ >= 0 && model_ <= 2 && trackType_->currentIndex() == 1;
  for (int row = 0; row < grid_->RowCount() && row < static_cast<int>(paths_.size()); ++row) {
    if (!grid_->IsRowChecked(row)) {
      continue;
    }
    std::u16string path = paths_[static_cast<size_t>(row)];
    if (poi) {
      // Only the name changes: the folders above it keep their spelling.
      const size_t slash = path.rfind(u'/');
      const size_t nameAt = slash == std::u16string::npos ? 0 : slash + 1;
      std::u16string name = path.substr(nameAt);
      ReplaceAll(name, u".BIN", u".POI");
      path = path.substr(0, nameAt) + name;
    }
    // Paths are appended in row order and entries already in the caller's list stay. With no row
    // ticked the dialog still ends with 1 and adds nothing.
    if (output_) {
      output_->push_back(std::move(path));
    }
  }
  EndDialog(1);
}

}  // namespace btd
