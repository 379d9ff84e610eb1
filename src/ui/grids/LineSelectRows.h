#pragma once
// The rows of the track selection dialog over project tracks: name, start and end time, length in
// the display unit, and the line itself.
#include <vector>

#include "base/UnitSettings.h"
#include "ui/grids/CSelectTrackDlg.h"

namespace btd {

class PtrList;
class krnLine_C;

class LineSelectRows : public SelectTrackRows {
 public:
  // Takes the lines of the list (krnLine_C*), in list order.
  explicit LineSelectRows(const PtrList& lines);
  explicit LineSelectRows(std::vector<krnLine_C*> lines);

  int GetRowCount() const override { return static_cast<int>(lines_.size()); }
  std::u16string GetName(int row) const override;
  bool GetStartTime(int row, GpsTime* time) const override;
  bool GetEndTime(int row, GpsTime* time) const override;
  std::u16string GetDistanceText(int row) const override;
  void* GetTrack(int row) const override { return lines_[row]; }
  krnLine_C* GetLine(int row) const { return lines_[row]; }

 private:
  std::vector<krnLine_C*> lines_;
  UnitSettings units_;
};

// Runs the track selection dialog over the lines with the prompt; on OK, ticked receives the state of
// every row, in list order. Returns the dialog's end code.
int SelectTracks(const std::vector<krnLine_C*>& lines, unsigned promptId, QWidget* parent, std::vector<bool>* ticked);

}  // namespace btd
