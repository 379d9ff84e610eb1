#pragma once
// The session picker of a drive logger: the ".BIN" session files of one folder below SESSION/ with a
// readable title each and check boxes; OK hands the ticked files' full paths to the caller. Racing
// models choose the folder by racing type; the others read GPSLOG/ and may ask for the POI files.
#include <QAbstractTableModel>
#include <QTableView>
#include <string>
#include <vector>

#include "ui/common/AnchorLayout.h"
#include "ui/common/BtdDialog.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace btd {

class SelTrackCheckHeader;

class CGridBinFileModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  void Reset(std::vector<QString> titles);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  bool IsChecked(int row) const { return checked_[static_cast<size_t>(row)]; }
  void SetChecked(int row, bool checked);
  void SetAllChecked(bool checked);
  const QString& Title(int row) const { return titles_[static_cast<size_t>(row)]; }

 private:
  std::vector<QString> titles_;
  std::vector<bool> checked_;
};

// The file grid (control 1063): a check column with a check box in its header and the record name.
class CGridBinFileList : public QTableView {
  Q_OBJECT

 public:
  explicit CGridBinFileList(int modelIndex, QWidget* parent = nullptr);

  void SetPathList(std::vector<std::u16string>* paths) { paths_ = paths; }
  // A folder ending in '/'; empty lists nothing.
  void SetFolder(const std::u16string& folder) { folder_ = folder; }
  const std::u16string& Folder() const { return folder_; }
  // Re-reads the folder: every non-empty file whose name holds ".BIN", by full path descending; no
  // row ticked.
  void Fill();
  void Clear();

  int RowCount() const { return model_.rowCount(); }
  bool IsRowChecked(int row) const { return model_.IsChecked(row); }
  // As a click on the row's box.
  void SetRowChecked(int row, bool checked) { model_.SetChecked(row, checked); }
  QString RowTitle(int row) const { return model_.Title(row); }
  SelTrackCheckHeader* CheckHeader() const { return header_; }
  // As a click on the header's box: every row takes its new state.
  void SetHeaderChecked(bool checked);

 private:
  CGridBinFileModel model_;
  SelTrackCheckHeader* header_;
  std::vector<std::u16string>* paths_ = nullptr;
  std::u16string folder_;
  bool racingTitle_;
};

class CDlgMsdReadLog : public BtdDialog {
  Q_OBJECT

 public:
  // modelIndex: the drive model kind 0 to 7.
  explicit CDlgMsdReadLog(int modelIndex, QWidget* parent = nullptr);

  // The drive root followed by SESSION/ (a trailing '/' is added when missing).
  void SetSessionFolder(const std::u16string& folder);
  void SetEraseMode(bool erase) { eraseMode_ = erase; }
  // The caller's list, appended to on OK.
  void SetOutputList(std::vector<std::u16string>* out) { output_ = out; }

  void OnRacingTypeChange();
  void OnTrackTypeChange();
  void OnOK();

  CGridBinFileList* Grid() const { return grid_; }
  QComboBox* RacingType() const { return racing_; }
  QComboBox* TrackType() const { return trackType_; }
  const std::vector<std::u16string>& PathList() const { return paths_; }

 protected:
  void OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The folder below the session root of a racing-type item; empty for item 0.
  std::u16string RacingFolder(int item) const;
  std::u16string Resolved(const std::u16string& subFolder) const;

  int model_;
  bool rally_;
  bool eraseMode_ = false;
  std::vector<std::u16string>* output_ = nullptr;
  std::vector<std::u16string> paths_;
  std::u16string sessionRoot_;
  QLabel* racingLabel_;
  QComboBox* racing_;
  QLabel* trackLabel_;
  QComboBox* trackType_;
  CGridBinFileList* grid_;
  QPushButton* ok_;
  QPushButton* cancel_;
  // The grid grows with the dialog, OK and Cancel keep to its right edge.
  AnchorLayout anchors_;
};

}  // namespace btd
