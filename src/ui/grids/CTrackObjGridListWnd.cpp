/*
 * Shows a project's tracks as an editable table of row copies and writes colour and width edits
 * back to the store. FillRows reads the tracks and hands finished rows to TrackGridModel, which
 * keeps the ticks itself but only signals colour and width edits. The grid's slots run those edits
 * as a store command that updates style and row copy together, and refill all rows when the store
 * refuses. A row's stored track pointer is not dereferenced until LiveTrack has found the same
 * object in the project again. Fill must come first, since it sets the project that LiveTrack and
 * the edits work on.
 */
#include "ui/grids/CTrackObjGridListWnd.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "base/Format.h"
#include "base/PtrList.h"
#include "base/SettingsStore.h"
#include "log/LogImport.h"
#include "platform/Prompter.h"
#include "store/ObjTypeTable.h"
#include "store/ProjectListener.h"
#include "store/ProjectTables.h"
#include "store/StoreCommand.h"
#include "store/VStyle.h"
#include "store/ViewPoint.h"
#include "store/krnLib_C.h"
#include "store/krnLine_C.h"
#include "store/krnProject_C.h"
#include "ui/common/QtText.h"
#include "ui/common/UiStrings.h"
#include "ui/common/WaitCursor.h"
#include "ui/grids/CSelectTrackDlg.h"

namespace btd {

namespace {

// Both tables hold one entry per column in the order of TrackGridModel::Column, so a new column
// needs an entry at the same place in each. The widths are lower bounds that FillRows raises for
// longer titles or texts; only the select column keeps its 22 as it is.
constexpr int kColumnWidths[TrackGridModel::kColumnCount] = {22, 170, 150, 150, 150, 100, 100, 60, 60, 80, 100};
// String ids of the titles; 0 marks the select column, which has no title because the header draws
// its check box there.
constexpr unsigned kColumnTitleIds[TrackGridModel::kColumnCount] = {0,   234, 235, 236, 249, 237,
                                                                    505, 346, 248, 253, 506};
// Upper end of the width range 1 to 8, shared by the editor's list, the check in setData and the
// cell text.
constexpr int kMaxWidth = 8;
// What the importers give a new track, for a style made by an edit.
constexpr int kDefaultStyleWidth = 5;

// The sign is split off first, because a short negative time would lose it in the hour division
// and carry it into the remainders. So 3661 gives "1:01:01" and -90 gives "-0:01:30". Hours are
// not wrapped into days: 90000 gives "25:00:00".
std::u16string DurationText(int64_t seconds) {
  const char16_t* sign = seconds < 0 ? u"-" : u"";
  if (seconds < 0) {
    seconds = -seconds;
  }
  return FormatWide(u"%s%lld:%02d:%02d", sign, static_cast<long long>(seconds / 3600),
                    static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

}  // namespace

// Without a project the list stays untouched and the count is 0.
int ListProjectTracks(krnProject_C* project, PtrList& list) {
  return project ? project->ListLines(list, nullptr, true) : 0;
}

// ---- model

int TrackGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The columns exist only while titles are set. A grid filled from a project without tracks thus
// has 0 rows but all its columns, while a cleared one has neither; FillRows uses this to tell
// whether there was an earlier fill.
int TrackGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || titles_.empty() ? 0 : kColumnCount;
}

// A full model reset, so every index, the current cell and the selection of the view are lost. A
// caller that wants to keep them takes SaveView before and RestoreView after.
void TrackGridModel::Reset(std::vector<TrackGridRow> rows, std::vector<QString> titles, const DisplayClock& clock,
                           const UnitSettings& units) {
  beginResetModel();
  rows_ = std::move(rows);
  titles_ = std::move(titles);
  clock_ = clock;
  units_ = units;
  endResetModel();
}

void TrackGridModel::Clear() {
  beginResetModel();
  rows_.clear();
  titles_.clear();
  endResetModel();
}

// Before the first fill and after Clear there are no titles, so the call does nothing then; the
// next fill loads all titles anyway.
void TrackGridModel::SetTitle(int column, const QString& title) {
  if (column < 0 || column >= static_cast<int>(titles_.size())) {
    return;
  }
  titles_[column] = title;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

// Sets the flags directly and not through setData, so no checkEdited goes out per row. The change
// is reported for all columns, since the Track, colour and icon cells turn grey or active with the
// row's select box.
void TrackGridModel::SetAllSelected(bool selected) {
  for (TrackGridRow& r : rows_) {
    r.selected = selected;
  }
  if (!rows_.empty()) {
    emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
  }
}

// Repaints the whole row and not just one cell, because the select flag also decides how other
// cells of the row look and whether they can be ticked.
void TrackGridModel::RowChanged(int row) { emit dataChanged(index(row, 0), index(row, kColumnCount - 1)); }

std::u16string TrackGridModel::CellText(int r, int column) const {
  const TrackGridRow& row = rows_[r];
  switch (column) {
    case kName:
      return row.name;
    case kStart:
      return row.hasStart ? FormatTrackTime(row.start, clock_) : std::u16string();
    case kEnd:
      return row.hasEnd ? FormatTrackTime(row.end, clock_) : std::u16string();
    case kDuration: {
      int64_t seconds = 0;
      if (row.hasStart && row.hasEnd) {
        // The casts make the difference signed, so an end before the start gives a negative
        // duration instead of a huge one. A track that lacks either time shows 0:00:00.
        seconds = (static_cast<int64_t>(row.end.Ticks()) - static_cast<int64_t>(row.start.Ticks())) /
                  static_cast<int64_t>(kTicksPerSecond);
      }
      return DurationText(seconds);
    }
    case kDistance: {
      WideString value, unit;
      units_.FormatDistance(row.lengthKm, value, unit, false);
      return value.str() + u" " + unit.str();
    }
    case kPoiCount:
      return FormatWide(u"%d", row.poiCount);
    case kWidth:
      // A track without a style of its own has width 0 and shows an empty cell, as does any value
      // outside 1 to 8.
      return row.width >= 1 && row.width <= kMaxWidth ? FormatWide(u"%d", row.width) : std::u16string();
    default:
      return std::u16string();
  }
}

// The colour column is not marked editable, so the view opens no editor there;
// mouseDoubleClickEvent opens the colour dialog instead. The width can be edited whether or not
// the row is selected.
Qt::ItemFlags TrackGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) {
    return Qt::NoItemFlags;
  }
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const bool selected = rows_[index.row()].selected;
  switch (index.column()) {
    case kSelect:
      f |= Qt::ItemIsUserCheckable;
      break;
    case kTrack:
    case kWaypointIcon:
      // A row that is not selected keeps these cells read-only.
      if (selected) {
        f |= Qt::ItemIsUserCheckable;
      }
      break;
    case kWidth:
      f |= Qt::ItemIsEditable;
      break;
    default:
      break;
  }
  return f;
}

QVariant TrackGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
    return QVariant();
  }
  const TrackGridRow& row = rows_[index.row()];
  const int column = index.column();
  if (role == Qt::CheckStateRole) {
    switch (column) {
      case kSelect:
        return row.selected ? Qt::Checked : Qt::Unchecked;
      case kTrack:
        return row.showTrack ? Qt::Checked : Qt::Unchecked;
      case kWaypointIcon:
        return row.waypointIcon ? Qt::Checked : Qt::Unchecked;
      default:
        // An invalid value, unlike Unchecked, makes the view draw no check box in the other
        // columns.
        return QVariant();
    }
  }
  // The edit role is what TrackColorDelegate reads for its swatch; the colour cell has no display
  // text.
  if (column == kColor && (role == Qt::BackgroundRole || role == Qt::EditRole)) {
    return QColor(row.red, row.green, row.blue);
  }
  if (column == kWidth && role == Qt::EditRole) {
    return row.width;
  }
  // Greys the cells that depend on the select box. For Track and the icon this matches flags(),
  // which refuses their ticks on such a row.
  if (role == Qt::ForegroundRole && !row.selected &&
      (column == kTrack || column == kColor || column == kWaypointIcon)) {
    return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
  }
  if (role == Qt::DisplayRole) {
    return Qs(CellText(index.row(), column));
  }
  return QVariant();
}

QVariant TrackGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < static_cast<int>(titles_.size())) {
    return titles_[section];
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

// Ticks are stored in the row here and then signalled. Colour and width are only checked and
// signalled, because the grid has to write them to the store first and updates the row itself.
bool TrackGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
    return false;
  }
  TrackGridRow& row = rows_[index.row()];
  const int column = index.column();
  if (role == Qt::CheckStateRole) {
    // Keeps the rule of flags() for callers that set data directly: the Track and icon boxes of an
    // unselected row cannot be changed.
    if (!(flags(index) & Qt::ItemIsUserCheckable)) {
      return false;
    }
    const bool checked = value.toInt() == Qt::Checked;
    if (column == kSelect) {
      row.selected = checked;
    } else if (column == kTrack) {
      row.showTrack = checked;
    } else if (column == kWaypointIcon) {
      row.waypointIcon = checked;
    } else {
      return false;
    }
    RowChanged(index.row());
    // The row already holds the new state when the signal goes out, so the slots can read it from
    // the model.
    emit checkEdited(index.row(), column);
    return true;
  }
  if (role != Qt::EditRole) {
    return false;
  }
  if (column == kColor) {
    const QColor color = value.value<QColor>();
    if (!color.isValid()) {
      return false;
    }
    // The slot may refill the model when the store refuses the edit, which replaces rows_. The
    // reference taken above must therefore not be used after this signal or the width signal
    // below.
    emit colorEdited(index.row(), color);
    return true;
  }
  if (column == kWidth) {
    bool ok = false;
    const int width = value.toInt(&ok);
    if (!ok || width < 1 || width > kMaxWidth) {
      return false;
    }
    emit widthEdited(index.row(), width);
    return true;
  }
  return false;
}

// ---- width list

QWidget* TrackWidthDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* box = new QComboBox(parent);
  // Entry i stands for width i + 1; setEditorData and setModelData rely on this offset.
  for (int w = 1; w <= kMaxWidth; ++w) {
    box->addItem(QString::number(w));
  }
  // A choice takes effect at once, as the list offers it.
  connect(box, &QComboBox::activated, this,
          [this, box] { emit const_cast<TrackWidthDelegate*>(this)->commitData(box); });
  return box;
}

void TrackWidthDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* box = static_cast<QComboBox*>(editor);
  // Width 5 selects entry 4. Width 0, for a track without its own style, gives -1 and leaves the
  // list without a choice.
  box->setCurrentIndex(index.data(Qt::EditRole).toInt() - 1);
}

void TrackWidthDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  auto* box = static_cast<QComboBox*>(editor);
  // With no entry chosen nothing is written, so opening and closing the list on a track without a
  // width does not give it a style.
  if (box->currentIndex() >= 0) {
    model->setData(index, box->currentIndex() + 1, Qt::EditRole);
  }
}

// ---- colour swatch

void TrackColorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Draws the cell in two steps: first the normal item with its selection and focus but without
  // the background brush, then the swatch inset by 3 pixels, so that the selection stays visible
  // around it.
  QStyleOptionViewItem plain(option);
  initStyleOption(&plain, index);
  plain.backgroundBrush = QBrush();  // the swatch below carries the colour
  QStyle* style = plain.widget ? plain.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
  const QColor color = index.data(Qt::EditRole).value<QColor>();
  if (!color.isValid()) {
    return;
  }
  const QRect swatch = option.rect.adjusted(3, 3, -3, -3);
  painter->save();
  painter->fillRect(swatch, color);
  painter->setPen(option.palette.color(QPalette::Mid));
  // One pixel less to the right and below, since drawRect with a thin pen draws its outline one
  // pixel beyond the rectangle's size; the frame thus stays on the filled area.
  painter->drawRect(swatch.adjusted(0, 0, -1, -1));
  painter->restore();
}

// ---- colour dialog

CTrackColorDlg::CTrackColorDlg(const QColor& initial, QWidget* parent) : BtdDialog(parent) {
  setObjectName(QStringLiteral("cTrackColor"));
  setWindowTitle(UiText(248));
  picker_ = new QColorDialog(initial, this);
  // Turns the picker from a window of its own into a child widget for the layout. The options
  // belong to this: a native dialog could not be embedded, and the buttons are supplied by this
  // dialog.
  picker_->setWindowFlags(Qt::Widget);
  picker_->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
  auto* ok = new QPushButton(UiText(61195), this);
  ok->setObjectName(ControlName(IDOK));
  ok->setDefault(true);
  auto* cancel = new QPushButton(UiText(61196), this);
  cancel->setObjectName(ControlName(IDCANCEL));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(picker_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { EndDialog(IDOK); });
  connect(cancel, &QPushButton::clicked, this, [this] { EndDialog(IDCANCEL); });
  // The embedded picker is a dialog of its own and takes Esc (and Enter) for itself; its end is
  // this dialog's end, so that Esc keeps the old colour and no empty frame is left.
  connect(picker_, &QDialog::rejected, this, [this] { EndDialog(IDCANCEL); });
  connect(picker_, &QDialog::accepted, this, [this] { EndDialog(IDOK); });
}

// Gives the picker's current colour however the dialog ended, so the caller has to check for IDOK
// first, as EditColor does.
QColor CTrackColorDlg::GetColor() const { return picker_->currentColor(); }

void CTrackColorDlg::SetColor(const QColor& color) { picker_->setCurrentColor(color); }

// ---- grid

CTrackObjGridListWnd::CTrackObjGridListWnd(QWidget* parent)
    : QTableView(parent), widthDelegate_(this), header_(new SelTrackCheckHeader(this)) {
  setObjectName(QStringLiteral("c1233"));
  setHorizontalHeader(header_);
  setModel(&model_);
  // The model and both delegates are members, and the view does not take ownership of them; the
  // header is a child widget that Qt deletes with the grid.
  setItemDelegateForColumn(TrackGridModel::kWidth, &widthDelegate_);
  setItemDelegateForColumn(TrackGridModel::kColor, &colorDelegate_);
  verticalHeader()->hide();
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::EditKeyPressed);
  setWordWrap(false);
  connect(header_, &SelTrackCheckHeader::checkClicked, this, [this](bool checked) { SetHeaderChecked(checked); });
  connect(&model_, &TrackGridModel::checkEdited, this, [this](int row, int column) { OnCheckEdited(row, column); });
  connect(&model_, &TrackGridModel::colorEdited, this,
          [this](int row, const QColor& color) { OnColorEdited(row, color); });
  connect(&model_, &TrackGridModel::widthEdited, this, [this](int row, int width) { OnWidthEdited(row, width); });
}

// Members are destroyed before the QTableView base, so the view lets go of the delegates and the
// model while they still exist.
CTrackObjGridListWnd::~CTrackObjGridListWnd() {
  setItemDelegateForColumn(TrackGridModel::kWidth, nullptr);
  setItemDelegateForColumn(TrackGridModel::kColor, nullptr);
  setModel(nullptr);
}

// Remembers the project for later refills, such as the one after a refused edit. With a null
// project the grid shows its titles and the empty text.
void CTrackObjGridListWnd::Fill(krnProject_C* project) {
  project_ = project;
  FillRows();
}

// Empties rows and columns but keeps the project, so FillRows can follow. The header box goes back
// to ticked because new rows start selected.
void CTrackObjGridListWnd::Clear() {
  header_->SetChecked(true);
  model_.Clear();
  scrollToTop();
  clearSelection();
  setCurrentIndex(QModelIndex());
}

// Rebuilds all rows from the project. Only the select flag survives a refill, matched by track id;
// the Track box returns to ticked, the icon box to unticked, and tracks not seen before start
// selected.
void CTrackObjGridListWnd::FillRows() {
  WaitCursor wait;
  std::unordered_map<int32_t, bool> remembered;
  if (model_.rowCount() > 0 || model_.columnCount() > 0) {
    for (const TrackGridRow& r : model_.Rows()) {
      // Must be read before Clear, which empties the rows.
      remembered[r.trackId] = r.selected;
    }
    Clear();
  }
  std::vector<QString> titles;
  for (unsigned id : kColumnTitleIds) {
    titles.push_back(id ? UiText(id) : QString());
  }
  UnitSettings units = GetUnitSettings();
  units.distanceUnit = GetDistanceUnit();

  // The view points of every track, counted in one walk instead of one store query per track.
  std::unordered_map<int32_t, int> viewPointCounts;
  if (krnLib_C* lib = project_ ? project_->GetLibrary() : nullptr) {
    for (krnObj_C* o = lib->FirstObject(kObjVP); o; o = lib->NextObject(o)) {
      if (const ViewPoint* vp = o->As<ViewPoint>()) {
        // A missing key starts at 0, so tracks with view points get their number and the others
        // stay out of the map; the row loop reads a missing entry as 0.
        ++viewPointCounts[vp->GetParentID()];
      }
    }
  }

  std::vector<TrackGridRow> rows;
  PtrList tracks;
  ListProjectTracks(project_, tracks);
  for (krnLine_C* track : tracks.As<krnLine_C>()) {
    TrackGridRow row;
    row.track = track;
    row.trackId = track->GetId();
    row.name = track->GetName() ? track->GetName() : u"";
    row.hasStart = track->GetStartTime(&row.start.high, &row.start.low);
    row.hasEnd = track->GetEndTime(&row.end.high, &row.end.low);
    row.lengthKm = track->GetLength();
    const auto counted = viewPointCounts.find(row.trackId);
    row.poiCount = counted == viewPointCounts.end() ? 0 : counted->second;
    // A track with its own style shows that colour and width. Otherwise the colour comes from the
    // default for the track's position, counted from 0 (the third track passes 2), and the width
    // stays 0.
    if (VStyle* style = GetOwnStyle(track)) {
      row.hasStyle = true;
      uint8_t a = 0;
      style->GetFillColour(&row.red, &row.green, &row.blue, &a);
      row.width = style->GetWidth();
    } else {
      uint8_t a = 0;
      GetDefaultLineColour(static_cast<int>(rows.size()), &row.red, &row.green, &row.blue, &a);
    }
    auto it = remembered.find(row.trackId);
    row.selected = it == remembered.end() || it->second;
    rows.push_back(std::move(row));
  }
  model_.Reset(std::move(rows), std::move(titles), DisplayClock::FromSettings(), units);
  header_->SetChecked(true);
  // The header has sections only once the model has columns, so the resize mode and the widths are
  // set after Reset.
  header_->setSectionResizeMode(TrackGridModel::kSelect, QHeaderView::Fixed);
  for (int c = 0; c < TrackGridModel::kColumnCount; ++c) {
    // At least as wide as the title and the texts, so that nothing is cut.
    int width = kColumnWidths[c];
    if (c != TrackGridModel::kSelect) {
      // The largest of the three wins: with a lower bound of 150, a title of 90 and a widest text
      // of 170, the column becomes 170 wide.
      width = std::max({width, header_->sectionSizeHint(c), ColumnContentWidth(c)});
    }
    header_->resizeSection(c, width);
  }
  viewport()->update();
}

int CTrackObjGridListWnd::ColumnContentWidth(int column) {
  // The rows of a column differ only in their text: the same check box, font and delegate. So each
  // text is measured once, and a column that holds one text throughout (the check boxes, the colour,
  // most widths and counts) costs one measure, not one per track. Where the view measures only some
  // of the rows (its contents precision), its own measure stands.
  const int rows = model_.rowCount();
  const int precision = verticalHeader()->resizeContentsPrecision();
  if (column < 0 || column >= model_.columnCount() || precision == 0 || (precision > 0 && rows > precision)) {
    return sizeHintForColumn(column);
  }
  // The style and font must be final before anything is measured; the first fill can run before
  // the grid has been shown.
  ensurePolished();
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  QHash<QString, int> measured;
  int widest = 0;
  for (int r = 0; r < rows; ++r) {
    if (isRowHidden(r)) {
      continue;
    }
    const QModelIndex index = model_.index(r, column);
    const QString text = index.data(Qt::DisplayRole).toString();
    auto it = measured.constFind(text);
    if (it == measured.constEnd()) {
      const QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
      it = measured.insert(text, delegate ? delegate->sizeHint(option, index).width() : 0);
    }
    widest = std::max(widest, *it);
  }
  // The extra pixel is for the grid line, which the view's own size hint also adds.
  return showGrid() ? widest + 1 : widest;
}

void CTrackObjGridListWnd::SetColumnTitles() {
  // Every titled column, so that a language change leaves no title of the old language.
  for (int c = 0; c < TrackGridModel::kColumnCount; ++c) {
    if (kColumnTitleIds[c] != 0) {
      model_.SetTitle(c, UiText(kColumnTitleIds[c]));
    }
  }
  header_->viewport()->update();
}

void CTrackObjGridListWnd::GetEmptyText(std::u16string& text) const {
  LoadUiString(438, text);
  // Fallback for a language without this string, so that an empty grid is never left blank without
  // a reason.
  if (text.empty()) {
    text = u"There are no items to show in this view.";
  }
}

// Compares the pointer only and never dereferences it. Moving the focus here sends no
// announcement, as those come only from mouse and key releases.
void CTrackObjGridListWnd::FocusTrackRow(const krnLine_C* track) {
  if (!track) {
    return;
  }
  const std::vector<TrackGridRow>& rows = model_.Rows();
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    if (rows[r].track == track) {
      const QModelIndex index = model_.index(r, TrackGridModel::kName);
      setCurrentIndex(index);
      scrollTo(index);
      return;
    }
  }
}

// A track id of 0 means no live track had the focus; RestoreView then does nothing, whatever the
// scroll values are.
CTrackObjGridListWnd::ViewState CTrackObjGridListWnd::SaveView() const {
  ViewState state;
  if (const krnLine_C* track = GetFocusedTrack()) {
    state.trackId = track->GetId();
  }
  state.vertical = verticalScrollBar()->value();
  state.horizontal = horizontalScrollBar()->value();
  return state;
}

bool CTrackObjGridListWnd::RestoreView(const ViewState& state) {
  if (state.trackId == 0) {
    return false;
  }
  for (int r = 0; r < model_.rowCount(); ++r) {
    // Matches by id and not by pointer, since the rows were rebuilt in between; a row whose track
    // has gone does not count.
    if (model_.Rows()[r].trackId == state.trackId && LiveTrack(r) != nullptr) {
      setCurrentIndex(model_.index(r, TrackGridModel::kName));
      // The scroll bars take the new rows' range first.
      doItemsLayout();
      // Set last, because making a row current can scroll the view by itself and would undo the
      // saved position.
      verticalScrollBar()->setValue(state.vertical);
      horizontalScrollBar()->setValue(state.horizontal);
      return true;
    }
  }
  return false;
}

// Looks the row's id up in the project again and accepts the result only if it is the very object
// the row was filled from and is not deleted. The stored pointer is just compared, so a row that
// outlived its track gives null.
krnLine_C* CTrackObjGridListWnd::LiveTrack(int row) const {
  if (row < 0 || row >= model_.rowCount() || !project_) {
    return nullptr;
  }
  const TrackGridRow& r = model_.Rows()[row];
  krnLine_C* line = project_->Get<krnLine_C>(kObjLine, r.trackId);
  return line == r.track && !line->IsDeleted() ? line : nullptr;
}

krnLine_C* CTrackObjGridListWnd::GetFocusedTrack() const {
  QModelIndex current = currentIndex();
  return current.isValid() ? LiveTrack(current.row()) : nullptr;
}

// Looks at the Track box alone, not at the select box. Rows without a live track are skipped, and
// the result counts the tracks added by this call, not the length of the list.
int CTrackObjGridListWnd::CollectCheckedTracks(PtrList& list) const {
  int count = 0;
  for (int r = 0; r < model_.rowCount(); ++r) {
    if (model_.Rows()[r].showTrack) {
      if (krnLine_C* track = LiveTrack(r)) {
        list.AddTail(track);
        ++count;
      }
    }
  }
  return count;
}

void CTrackObjGridListWnd::UpdateRowCheckStyles(int row) {
  if (row < 0 || row >= model_.rowCount()) {
    return;
  }
  model_.RowChanged(row);
  // The flag follows the row edited last, whichever of its boxes was clicked.
  waypointIcon_ = model_.Rows()[row].waypointIcon;
}

void CTrackObjGridListWnd::NotifyChecksChanged() {
  // Listeners get a pointer to the model's own rows, not a copy; it is good only until the next
  // refill or Clear.
  NotifyProjectListeners(-1, PEV_TRACK_CHECKS_CHANGED, const_cast<std::vector<TrackGridRow>*>(&model_.Rows()));
}

// Sends one notification for all rows together instead of one per row. Only the select flags
// change; the Track and icon boxes keep their state.
void CTrackObjGridListWnd::SetHeaderChecked(bool checked) {
  header_->SetChecked(checked);
  model_.SetAllSelected(checked);
  NotifyChecksChanged();
}

void CTrackObjGridListWnd::OnCheckEdited(int row, int) {
  UpdateRowCheckStyles(row);
  NotifyChecksChanged();
}

bool CTrackObjGridListWnd::EditTrackStyle(const std::function<void()>& edit) {
  // One command of the store: a write it refuses takes the edit back in the file and in memory,
  // and the rows show the tracks as they are again.
  if (RunAsStoreCommand(project_, edit)) {
    return true;
  }
  // The edit may already have changed the row copies, which the store does not undo, so they are
  // all read again. References to rows taken before the call are stale after it.
  FillRows();
  return false;
}

void CTrackObjGridListWnd::OnColorEdited(int row, const QColor& color) {
  // Checking here lets ColorTrack use the track without a test of its own; an edit of a track that
  // is gone is dropped.
  if (krnLine_C* track = LiveTrack(row)) {
    // Copied before the edit, because the message is shown after the undo and the refill.
    const std::u16string name = track->GetName() ? track->GetName() : u"";
    if (!EditTrackStyle([&] { ColorTrack(row, color); })) {
      TellEditRefused(name);
    }
  }
}

void CTrackObjGridListWnd::OnWidthEdited(int row, int width) {
  if (krnLine_C* track = LiveTrack(row)) {
    const std::u16string name = track->GetName() ? track->GetName() : u"";
    if (!EditTrackStyle([&] { WidenTrack(row, width); })) {
      TellEditRefused(name);
    }
  }
}

void CTrackObjGridListWnd::TellEditRefused(const std::u16string& trackName) {
  // "The change to the track %1 is not kept: the working folder %2 cannot be written (%3)."
  constexpr unsigned kEditRefusedText = 4590;
  ShowMessageBox(StoreRefusedText(kEditRefusedText, trackName, project_), MB_OK | MB_ICONERROR, this);
}

void CTrackObjGridListWnd::ColorTrack(int row, const QColor& color) {
  krnLine_C* track = LiveTrack(row);
  TrackGridRow& r = model_.Row(row);
  VStyle* style = GetOwnStyle(track);
  if (!style) {
    style = CreateOwnStyle(project_, track);
    if (!style) {
      return;
    }
    // A new style needs a width as well, so the first colour edit also turns the empty width cell
    // into 5.
    style->StoreWidth(kDefaultStyleWidth);
    r.width = kDefaultStyleWidth;
    r.hasStyle = true;
  }
  style->SetFillColour(color.red(), color.green(), color.blue(), 255);
  // The cells are drawn from the row and not from the style, so the copy has to be updated along
  // with it.
  r.red = static_cast<uint8_t>(color.red());
  r.green = static_cast<uint8_t>(color.green());
  r.blue = static_cast<uint8_t>(color.blue());
  model_.RowChanged(row);
}

void CTrackObjGridListWnd::WidenTrack(int row, int width) {
  krnLine_C* track = LiveTrack(row);
  TrackGridRow& r = model_.Row(row);
  VStyle* style = GetOwnStyle(track);
  if (!style) {
    style = CreateOwnStyle(project_, track);
    if (!style) {
      return;
    }
    // The new style takes over the colour the row already shows, the default one for its position,
    // so that changing the width does not change the track's colour.
    style->SetFillColour(r.red, r.green, r.blue, 255);
    r.hasStyle = true;
  }
  // Choosing the width that is already set causes no write.
  if (style->GetWidth() != width) {
    style->StoreWidth(width);  // written to the store at once
  }
  // Read back from the style, so the cell shows what the style really holds.
  r.width = style->GetWidth();
  model_.RowChanged(row);
}

void CTrackObjGridListWnd::EditColor(int row) {
  if (!LiveTrack(row)) {
    return;
  }
  const TrackGridRow& r = model_.Rows()[row];
  CTrackColorDlg dlg(QColor(r.red, r.green, r.blue), this);
  if (dlg.DoModal() == IDOK) {
    // Goes through setData, so the dialog's choice takes the same path as any other colour edit.
    // The track is looked up again there, as it may have gone while the dialog was open.
    model_.setData(model_.index(row, TrackGridModel::kColor), dlg.GetColor(), Qt::EditRole);
  }
}

void CTrackObjGridListWnd::AnnounceFocusedTrack() {
  krnLine_C* focused = GetFocusedTrack();
  if (!focused) {
    return;
  }
  // When nothing has been announced yet, the first row counts as already shown. A first click on
  // row 0 therefore announces nothing, while one on row 2 does.
  if (!lastShown_ && model_.rowCount() > 0) {
    lastShown_ = LiveTrack(0);
  }
  if (focused != lastShown_) {
    // The payload lives on the stack and ends with this call, so a listener must copy what it
    // wants to keep.
    ShowTrackPayload payload{focused, true};
    NotifyProjectListeners(-1, PEV_SHOW_TRACK, &payload);
  }
  lastShown_ = focused;
}

void CTrackObjGridListWnd::mouseReleaseEvent(QMouseEvent* event) {
  // The base class runs first, since it toggles check boxes on release; the tick is thus handled
  // before the track is announced.
  QTableView::mouseReleaseEvent(event);
  AnnounceFocusedTrack();
}

void CTrackObjGridListWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  QModelIndex index = indexAt(event->position().toPoint());
  // The dialog is modal, so the announcement below waits until it has closed.
  if (index.isValid() && index.column() == TrackGridModel::kColor) {
    EditColor(index.row());
  }
  AnnounceFocusedTrack();
}

void CTrackObjGridListWnd::keyReleaseEvent(QKeyEvent* event) {
  QTableView::keyReleaseEvent(event);
  if (event->isAutoRepeat()) {
    return;  // one announcement when the key is let go
  }
  // Unlike the mouse path, this does not compare with the track shown last: each key let go
  // announces the focused track, even when the focus has not moved.
  if (krnLine_C* focused = GetFocusedTrack()) {
    ShowTrackPayload payload{focused, true};
    NotifyProjectListeners(-1, PEV_SHOW_TRACK, &payload);
    lastShown_ = focused;  // a later click on this row has nothing new to show
  }
}

void CTrackObjGridListWnd::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  if (model_.rowCount() == 0) {
    std::u16string text;
    GetEmptyText(text);
    // A scroll area paints its content on the viewport, so the painter has to be opened on that
    // and not on the grid itself.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect(), Qt::AlignCenter, Qs(text));
  }
}

}  // namespace btd
