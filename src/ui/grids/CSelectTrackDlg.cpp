/*
 * Shows a list of tracks with check boxes and hands back the tracks left checked. The dialog
 * passes the row source to the grid, whose Fill copies names, times, distances and track pointers
 * into the model, with each row checked. The model holds the check states from then on; clicks,
 * the space key and the header box change them there, and the grid then has the dialog update its
 * OK button. The header's own check is separate: it sets the rows but does not follow them.
 */
#include "ui/grids/CSelectTrackDlg.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyleOptionButton>

#include "base/Format.h"
#include "platform/Prompter.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/common/WaitCursor.h"
#include "ui/common/WindowFit.h"

namespace btd {

SelectTrackRows::~SelectTrackRows() = default;

// The row is not range-checked, so it must be a valid index. On false the caller's time is left
// untouched.
bool SelectTrackRowList::GetStartTime(int row, GpsTime* time) const {
  if (!rows[row].hasStart) {
    return false;
  }
  *time = rows[row].start;
  return true;
}

bool SelectTrackRowList::GetEndTime(int row, GpsTime* time) const {
  if (!rows[row].hasEnd) {
    return false;
  }
  *time = rows[row].end;
  return true;
}

// The clock's offset is looked up for this very time, so two tracks may get different offsets. A
// time that cannot be converted gives an empty text and so a blank cell. Milliseconds are fetched
// but not shown.
std::u16string FormatTrackTime(const GpsTime& utc, const DisplayClock& clock) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  if (!utc.ToUtcFields(&year, &month, &day, &hour, &minute, &second, clock.OffsetSeconds(utc), &ms)) {
    return std::u16string();
  }
  return FormatWide(u"%d/%02d/%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
}

// ---- header

SelTrackCheckHeader::SelTrackCheckHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setMinimumSectionSize(16);
  setHighlightSections(false);
}

// This only repaints and emits nothing, so setting the box from code leaves the rows as they are;
// checkClicked comes from a mouse press alone.
void SelTrackCheckHeader::SetChecked(bool checked) {
  checked_ = checked;
  viewport()->update();
}

QRect SelTrackCheckHeader::CheckRect() const {
  QStyleOptionButton option;
  QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
  int x = sectionViewportPosition(0);
  QRect section(x, 0, sectionSize(0), height());
  indicator.moveCenter(section.center());
  return indicator;
}

void SelTrackCheckHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  // The base class may change the painter's state, so it is saved and restored before the box is
  // drawn over the section.
  painter->save();
  QHeaderView::paintSection(painter, rect, logicalIndex);
  painter->restore();
  if (logicalIndex != 0) {
    return;
  }
  QStyleOptionButton option;
  option.initFrom(this);
  option.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
  option.rect.moveCenter(rect.center());
  option.state |= checked_ ? QStyle::State_On : QStyle::State_Off;
  style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, this);
}

void SelTrackCheckHeader::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && logicalIndexAt(event->position().toPoint()) == 0) {
    SetChecked(!checked_);
    emit checkClicked(checked_);
    // The press ends here for the check column, so the base header does not also treat it as a
    // section press.
    return;
  }
  QHeaderView::mousePressEvent(event);
}

// ---- model

void SelTrackModel::Reset(std::vector<std::vector<QString>> texts, std::vector<void*> tracks) {
  beginResetModel();
  texts_ = std::move(texts);
  tracks_ = std::move(tracks);
  // Texts, tracks and checks are parallel lists indexed by row. They are replaced between the
  // begin and end calls so that a view does not read them half changed.
  checked_.assign(tracks_.size(), true);
  endResetModel();
}

void SelTrackModel::SetTitles(std::vector<QString> titles) {
  titles_ = std::move(titles);
  emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

int SelTrackModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(tracks_.size());
}

// Without titles the model has no columns, so a caller must set them for the rows to appear.
int SelTrackModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || titles_.empty() ? 0 : kColumnCount;
}

QVariant SelTrackModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) {
    return QVariant();
  }
  if (index.column() == kCheck) {
    if (role == Qt::CheckStateRole) {
      return checked_[index.row()] ? Qt::Checked : Qt::Unchecked;
    }
    return QVariant();
  }
  if (role == Qt::DisplayRole) {
    // The texts leave out the check column, so model column 1, the name, is text 0.
    return texts_[index.row()][index.column() - 1];
  }
  return QVariant();
}

QVariant SelTrackModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section > 0 &&
      section < static_cast<int>(titles_.size())) {
    return titles_[section];
  }
  return QVariant();
}

void SelTrackModel::SetChecked(int row, bool checked) {
  checked_[row] = checked;
  QModelIndex i = index(row, kCheck);
  emit dataChanged(i, i, {Qt::CheckStateRole});
}

void SelTrackModel::SetAllChecked(bool checked) {
  // With no rows the last index would be row -1, which is not a valid range to announce.
  if (checked_.empty()) {
    return;
  }
  checked_.assign(checked_.size(), checked);
  emit dataChanged(index(0, kCheck), index(rowCount() - 1, kCheck), {Qt::CheckStateRole});
}

// ---- grid

CSelTrackGridListWnd::CSelTrackGridListWnd(CSelectTrackDlg* owner) : QTableView(owner), owner_(owner) {
  setObjectName(BtdDialog::ControlName(1233));
  header_ = new SelTrackCheckHeader(this);
  setHorizontalHeader(header_);
  setModel(&model_);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setWordWrap(false);
  // The given widths at least; the names take the room the grid has beyond them.
  AutoFitColumns(*this, {22, 170, 140, 140, 100}, SelTrackModel::kName);
  connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) { OnCellClick(index); });
  // A header click overrides the individual row checks, then OK is updated because the count may
  // have dropped to zero.
  connect(header_, &SelTrackCheckHeader::checkClicked, this, [this](bool checked) {
    model_.SetAllChecked(checked);
    owner_->UpdateOkButton();
  });
}

// Only the pointer is kept, so the row source must live until Fill has run. Nothing appears in the
// grid until then.
void CSelTrackGridListWnd::SetTrackList(const SelectTrackRows* rows, const DisplayClock& clock) {
  rows_ = rows;
  clock_ = clock;
}

void CSelTrackGridListWnd::Clear() {
  model_.Reset({}, {});
  model_.SetTitles({});
}

void CSelTrackGridListWnd::Fill() {
  WaitCursor wait;
  if (model_.rowCount() > 0 || model_.columnCount() > 0) {
    Clear();
  }
  std::vector<std::vector<QString>> texts;
  std::vector<void*> tracks;
  int count = rows_ ? rows_->GetRowCount() : 0;
  for (int row = 0; row < count; ++row) {
    GpsTime start, end;
    QString startText, endText;
    if (rows_->GetStartTime(row, &start)) {
      startText = Qs(FormatTrackTime(start, clock_));
    }
    if (rows_->GetEndTime(row, &end)) {
      endText = Qs(FormatTrackTime(end, clock_));
    }
    texts.push_back({Qs(rows_->GetName(row)), startText, endText, Qs(rows_->GetDistanceText(row))});
    tracks.push_back(rows_->GetTrack(row));
  }
  // Titles go in before the reset because the column count depends on them: the views ask for it
  // again on the reset and then find five columns instead of none.
  model_.SetTitles({QString(), UiText(234), UiText(235), UiText(236), UiText(237)});
  model_.Reset(std::move(texts), std::move(tracks));
  // The reset has checked all rows, so the header box is set to match.
  header_->SetChecked(true);
  // This has to follow the reset, since section 0 does not exist while the model has no columns.
  header_->setSectionResizeMode(SelTrackModel::kCheck, QHeaderView::Fixed);
}

int CSelTrackGridListWnd::RowCount() const { return model_.rowCount(); }

bool CSelTrackGridListWnd::IsRowChecked(int row) const { return model_.IsChecked(row); }

void CSelTrackGridListWnd::SetRowChecked(int row, bool checked) {
  model_.SetChecked(row, checked);
  owner_->UpdateOkButton();
}

void* CSelTrackGridListWnd::GetRowTrack(int row) const { return model_.Track(row); }

int CSelTrackGridListWnd::CountChecked() const {
  int n = 0;
  for (int row = 0; row < model_.rowCount(); ++row) {
    n += model_.IsChecked(row) ? 1 : 0;
  }
  return n;
}

// Header and rows are set separately because the header's SetChecked does not signal the model.
void CSelTrackGridListWnd::SetHeaderChecked(bool checked) {
  header_->SetChecked(checked);
  model_.SetAllChecked(checked);
  owner_->UpdateOkButton();
}

void CSelTrackGridListWnd::OnCellClick(const QModelIndex& index) {
  if (index.isValid() && index.column() == SelTrackModel::kCheck) {
    model_.SetChecked(index.row(), !model_.IsChecked(index.row()));
  }
  owner_->UpdateOkButton();  // a row's box leaves the header's as it is
}

void CSelTrackGridListWnd::keyPressEvent(QKeyEvent* event) {
  // Space toggles the current row whichever column the cursor is in, whereas a mouse click toggles
  // only in the check column.
  if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
    int row = currentIndex().row();
    SetRowChecked(row, !model_.IsChecked(row));
    return;
  }
  QTableView::keyPressEvent(event);
}

// ---- dialog

CSelectTrackDlg::CSelectTrackDlg(const SelectTrackRows* rows, QWidget* parent, const DisplayClock& clock)
    : BtdDialog(parent), rows_(rows) {
  setObjectName(QStringLiteral("c287"));
  setWindowTitle(QStringLiteral("Select Track"));
  prompt_ = new QLabel(this);
  prompt_->setObjectName(ControlName(1260));
  grid_ = new CSelTrackGridListWnd(this);
  grid_->SetTrackList(rows, clock);
  auto* line = new QFrame(this);
  line->setObjectName(ControlName(1079));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line_ = line;
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(ControlName(IDOK));
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(ControlName(IDCANCEL));
  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });

  prompt_->setGeometry(Dlu(7, 7, 386, 10));
  grid_->setGeometry(Dlu(7, 20, 386, 162));
  line_->setGeometry(Dlu(7, 187, 386, 2));
  ok_->setGeometry(Dlu(287, 192, 50, 14));
  cancel_->setGeometry(Dlu(343, 192, 50, 14));
  // The opening size in dialog units is also the minimum, so the user can enlarge the dialog but
  // not shrink it below this layout.
  QSize size = Dlu(0, 0, 400, 210).size();
  resize(size);
  setMinimumSize(size);
  setSizeGripEnabled(true);
}

void CSelectTrackDlg::OnInitDialog() {
  // The base size must be recorded while the controls still stand at their constructed places. The
  // pairs are percentages for the top left and bottom right corners: the grid's top left stays and
  // its bottom right follows the dialog, so it grows, while both corners of the buttons follow, so
  // they move without changing size.
  anchors_.SetBase(size());
  anchors_.Add(grid_, {0, 0}, {100, 100});
  anchors_.Add(line_, {0, 100}, {100, 100});
  anchors_.Add(ok_, {100, 100}, {100, 100});
  anchors_.Add(cancel_, {100, 100}, {100, 100});
  anchored_ = true;
  // The grid is filled before UpdateOkButton counts its checks, so OK starts disabled when there
  // are no tracks.
  grid_->Fill();
  LoadTexts();
  UpdateOkButton();
}

void CSelectTrackDlg::resizeEvent(QResizeEvent* event) {
  BtdDialog::resizeEvent(event);
  // The constructor's own resize can arrive before the anchors exist, so resizing is ignored until
  // OnInitDialog has set them up.
  if (anchored_) {
    anchors_.Apply(event->size());
  }
}

void CSelectTrackDlg::LoadTexts() {
  setWindowTitle(UiText(173));
  prompt_->setText(UiText(m_promptId));
  ok_->setText(UiText(61195));
  cancel_->setText(UiText(61196));
}

void CSelectTrackDlg::UpdateOkButton() { ok_->setEnabled(grid_->CountChecked() >= 1); }

void CSelectTrackDlg::OnOK() { accept(); }

// Returns the pointers in row order, read from the grid, so it still works after the dialog has
// closed as long as the object exists. Cancel does not clear the checks, so the caller must look
// at the dialog's result first.
std::vector<void*> CSelectTrackDlg::GetCheckedTracks() const {
  std::vector<void*> out;
  for (int row = 0; row < grid_->RowCount(); ++row) {
    if (grid_->IsRowChecked(row)) {
      out.push_back(grid_->GetRowTrack(row));
    }
  }
  return out;
}

}  // namespace btd
