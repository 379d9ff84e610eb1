#pragma once
// The track selection dialog: the given tracks in a grid with a check box per row, all ticked at
// first, and a check box in the header that ticks or clears every row. The caller chooses the prompt
// by string id and, after OK, takes the ticked tracks in row order.
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <string>
#include <vector>

#include "base/DisplayClock.h"
#include "base/GpsTime.h"
#include "ui/common/AnchorLayout.h"
#include "ui/common/BtdDialog.h"

class QLabel;
class QPushButton;

namespace btd {

// What the dialog lists, one row per track, in list order. The track itself stays opaque: the dialog
// hands it back, it never changes or deletes it.
class SelectTrackRows {
 public:
  virtual ~SelectTrackRows();
  virtual int GetRowCount() const = 0;
  virtual std::u16string GetName(int row) const = 0;
  // UTC; false when the track has no such time.
  virtual bool GetStartTime(int row, GpsTime* time) const = 0;
  virtual bool GetEndTime(int row, GpsTime* time) const = 0;
  // The length as value and unit, "%s %s" of the distance formatter's texts ("12.3 km").
  virtual std::u16string GetDistanceText(int row) const = 0;
  virtual void* GetTrack(int row) const = 0;
};

// A plain list of rows, for callers that have their values at hand (and for tests).
struct SelectTrackRow {
  std::u16string name;
  bool hasStart = false;
  GpsTime start;
  bool hasEnd = false;
  GpsTime end;
  std::u16string distance;
  void* track = nullptr;
};

class SelectTrackRowList : public SelectTrackRows {
 public:
  std::vector<SelectTrackRow> rows;
  int GetRowCount() const override { return static_cast<int>(rows.size()); }
  std::u16string GetName(int row) const override { return rows[row].name; }
  bool GetStartTime(int row, GpsTime* time) const override;
  bool GetEndTime(int row, GpsTime* time) const override;
  std::u16string GetDistanceText(int row) const override { return rows[row].distance; }
  void* GetTrack(int row) const override { return rows[row].track; }
};

// "%d/%02d/%02d %02d:%02d:%02d" of a UTC time shifted by -60 x bias seconds; empty when it cannot be
// converted.
std::u16string FormatTrackTime(const GpsTime& utc, const DisplayClock& clock);

class CSelectTrackDlg;

// The grid's header: a check box in the first section.
class SelTrackCheckHeader : public QHeaderView {
  Q_OBJECT

 public:
  explicit SelTrackCheckHeader(QWidget* parent);
  bool IsChecked() const { return checked_; }
  void SetChecked(bool checked);
  QRect CheckRect() const;

 signals:
  void checkClicked(bool checked);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool checked_ = true;
};

class SelTrackModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kCheck, kName, kStart, kEnd, kDistance, kColumnCount };

  void Reset(std::vector<std::vector<QString>> texts, std::vector<void*> tracks);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void SetTitles(std::vector<QString> titles);

  bool IsChecked(int row) const { return checked_[row]; }
  void SetChecked(int row, bool checked);
  void SetAllChecked(bool checked);
  void* Track(int row) const { return tracks_[row]; }

 private:
  std::vector<std::vector<QString>> texts_;
  std::vector<void*> tracks_;
  std::vector<bool> checked_;
  std::vector<QString> titles_;
};

// The grid of the dialog (control 1233).
class CSelTrackGridListWnd : public QTableView {
  Q_OBJECT

 public:
  explicit CSelTrackGridListWnd(CSelectTrackDlg* owner);

  void SetTrackList(const SelectTrackRows* rows, const DisplayClock& clock);
  void Fill();
  void Clear();

  int RowCount() const;
  bool IsRowChecked(int row) const;
  void SetRowChecked(int row, bool checked);  // as a click on the row's box
  void* GetRowTrack(int row) const;
  int CountChecked() const;
  SelTrackCheckHeader* CheckHeader() const { return header_; }
  // As a click on the header's box: every row takes its new state.
  void SetHeaderChecked(bool checked);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnCellClick(const QModelIndex& index);

  CSelectTrackDlg* owner_;
  SelTrackCheckHeader* header_;
  SelTrackModel model_;
  const SelectTrackRows* rows_ = nullptr;
  DisplayClock clock_;
};

class CSelectTrackDlg : public BtdDialog {
  Q_OBJECT

 public:
  // The rows must outlive the dialog; the time-zone bias gives the local times of the time columns.
  CSelectTrackDlg(const SelectTrackRows* rows, QWidget* parent, const DisplayClock& clock = DisplayClock());

  unsigned m_promptId = 238;

  void LoadTexts();
  void UpdateOkButton();
  void OnOK();

  CSelTrackGridListWnd* Grid() const { return grid_; }
  // The tracks of the ticked rows, in row order.
  std::vector<void*> GetCheckedTracks() const;

 protected:
  void OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const SelectTrackRows* rows_;
  QLabel* prompt_;
  CSelTrackGridListWnd* grid_;
  QWidget* line_;
  QPushButton* ok_;
  QPushButton* cancel_;
  AnchorLayout anchors_;
  bool anchored_ = false;
};

}  // namespace btd
