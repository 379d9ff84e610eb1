#pragma once
// The track grid: one row per track of the active project with its name, times, duration, distance
// and POI count, a select box, a "Track" box, the line colour and width (written straight into the
// track's style) and a "Waypoint Icon" box. Focus moves announce the track through the project event
// bus. The rows are copied from the project in one pass at each fill; texts are made on demand.
#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/DisplayClock.h"
#include "base/GpsTime.h"
#include "base/UnitSettings.h"
#include "ui/common/BtdDialog.h"

class QColorDialog;

namespace btd {

class PtrList;
class SelTrackCheckHeader;
class krnLine_C;
class krnProject_C;

struct TrackGridRow {
  krnLine_C* track = nullptr;
  int32_t trackId = 0;
  std::u16string name;
  GpsTime start;
  GpsTime end;
  bool hasStart = false;
  bool hasEnd = false;
  double lengthKm = 0;
  int poiCount = 0;
  bool hasStyle = false;
  uint8_t red = 0, green = 0, blue = 0;
  int width = 0;
  bool selected = true;
  bool showTrack = true;
  bool waypointIcon = false;
};

class TrackGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column {
    kSelect = 0,
    kName,
    kStart,
    kEnd,
    kDuration,
    kDistance,
    kPoiCount,
    kTrack,
    kColor,
    kWidth,
    kWaypointIcon,
    kColumnCount
  };

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Check boxes (Qt::CheckStateRole), the colour (a QColor) and the width (1 to 8) as edited.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  void Reset(std::vector<TrackGridRow> rows, std::vector<QString> titles, const DisplayClock& clock,
             const UnitSettings& units);
  void Clear();
  void SetTitle(int column, const QString& title);

  const std::vector<TrackGridRow>& Rows() const { return rows_; }
  TrackGridRow& Row(int row) { return rows_[row]; }
  void SetAllSelected(bool selected);
  void RowChanged(int row);
  std::u16string CellText(int row, int column) const;

 signals:
  void checkEdited(int row, int column);
  void colorEdited(int row, QColor color);
  void widthEdited(int row, int width);

 private:
  std::vector<TrackGridRow> rows_;
  std::vector<QString> titles_;
  DisplayClock clock_;
  UnitSettings units_;
};

// The width list of column 9.
class TrackWidthDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// The colour choice of column 8, a nested dialog run through the prompter.
// The colour column: the track's colour as a swatch inside the cell, so that it still shows on a
// selected row.
class TrackColorDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CTrackColorDlg : public BtdDialog {
  Q_OBJECT

 public:
  CTrackColorDlg(const QColor& initial, QWidget* parent);
  QColor GetColor() const;
  void SetColor(const QColor& color);

  QColorDialog* Picker() const { return picker_; }

 private:
  QColorDialog* picker_;
};

class CTrackObjGridListWnd : public QTableView {
  Q_OBJECT

 public:
  explicit CTrackObjGridListWnd(QWidget* parent = nullptr);
  ~CTrackObjGridListWnd() override;

  // Refills the grid from the project (the active one, as the main dialog passes it).
  void Fill(krnProject_C* project);
  void FillRows();
  void Clear();
  void FocusTrackRow(const krnLine_C* track);
  krnLine_C* GetFocusedTrack() const;
  // The focused track and the scroll position, taken before a refill and given back after it.
  struct ViewState {
    int32_t trackId = 0;
    int vertical = 0;
    int horizontal = 0;
  };
  ViewState SaveView() const;
  // Focuses the track of the state again and scrolls back to where the grid stood; false (nothing
  // changed) when the grid no longer shows that track.
  bool RestoreView(const ViewState& state);
  // Appends, in row order, every track whose "Track" box is ticked.
  int CollectCheckedTracks(PtrList& list) const;
  // Every column title again in the UI language.
  void SetColumnTitles();
  // The width sizeHintForColumn gives the column, each of its texts measured once.
  int ColumnContentWidth(int column);
  void GetEmptyText(std::u16string& text) const;
  void UpdateRowCheckStyles(int row);

  bool GetWaypointIconFlag() const { return waypointIcon_; }
  krnLine_C* GetLastShownTrack() const { return lastShown_; }
  // The track the point grid shows now (after a refill), so that only a move away announces.
  void SetLastShownTrack(krnLine_C* track) { lastShown_ = track; }
  TrackGridModel* Model() { return &model_; }
  SelTrackCheckHeader* CheckHeader() const { return header_; }
  // As a click on the header's box.
  void SetHeaderChecked(bool checked);
  // The colour edit of a row, as the colour dialog ends it with OK.
  void EditColor(int row);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnCheckEdited(int row, int column);
  void OnColorEdited(int row, const QColor& color);
  void OnWidthEdited(int row, int width);
  // Runs the edit as one command of the store; false when the store refused it and it was undone.
  bool EditTrackStyle(const std::function<void()>& edit);
  // The edits themselves, on a live track's row.
  void ColorTrack(int row, const QColor& color);
  void WidenTrack(int row, int width);
  // The user is told that the store refused the edit of the track, and why.
  void TellEditRefused(const std::u16string& trackName);
  void AnnounceFocusedTrack();
  void NotifyChecksChanged();
  // The row's track while it is still a live line of the filled project.
  krnLine_C* LiveTrack(int row) const;

  TrackGridModel model_;
  TrackWidthDelegate widthDelegate_;
  TrackColorDelegate colorDelegate_;
  SelTrackCheckHeader* header_;
  krnProject_C* project_ = nullptr;
  krnLine_C* lastShown_ = nullptr;
  bool waypointIcon_ = false;
};

// Every line of the project, in table order.
int ListProjectTracks(krnProject_C* project, PtrList& list);

}  // namespace btd
