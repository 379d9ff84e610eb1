/*
 * Presents project tracks as rows of the track selection dialog and runs it; row n is the nth
 * line, held as a plain pointer, so the lines must outlive the rows.
 */
#include "ui/grids/LineSelectRows.h"

#include "base/PtrList.h"
#include "base/SettingsStore.h"
#include "platform/Prompter.h"
#include "store/krnLine_C.h"

namespace btd {

LineSelectRows::LineSelectRows(const PtrList& lines) {
  for (krnLine_C* line : lines.As<krnLine_C>()) {
    lines_.push_back(line);
  }
  // Read once here, so all distances in one dialog share a unit.
  units_ = GetUnitSettings();
  units_.distanceUnit = GetDistanceUnit();
}

LineSelectRows::LineSelectRows(std::vector<krnLine_C*> lines) : lines_(std::move(lines)) {
  units_ = GetUnitSettings();
  units_.distanceUnit = GetDistanceUnit();
}

std::u16string LineSelectRows::GetName(int row) const {
  const char16_t* name = lines_[row]->GetName();
  // A string cannot be built from a null pointer, so a line without a name gives an empty text.
  return name ? name : u"";
}

bool LineSelectRows::GetStartTime(int row, GpsTime* time) const {
  return lines_[row]->GetStartTime(&time->high, &time->low);
}

bool LineSelectRows::GetEndTime(int row, GpsTime* time) const {
  return lines_[row]->GetEndTime(&time->high, &time->low);
}

std::u16string LineSelectRows::GetDistanceText(int row) const {
  WideString value, unit;
  units_.FormatDistance(lines_[row]->GetLength(), value, unit, false);
  return value.str() + u" " + unit.str();
}

int SelectTracks(const std::vector<krnLine_C*>& lines, unsigned promptId, QWidget* parent, std::vector<bool>* ticked) {
  LineSelectRows rows(lines);
  CSelectTrackDlg dlg(&rows, parent, DisplayClock::FromSettings());
  dlg.m_promptId = promptId;
  const int code = dlg.DoModal();
  // Any other end code leaves ticked as it was; after OK, ticked[r] belongs to lines[r].
  if (code == IDOK && ticked) {
    ticked->clear();
    for (int r = 0; r < dlg.Grid()->RowCount(); ++r) {
      ticked->push_back(dlg.Grid()->IsRowChecked(r));
    }
  }
  return code;
}

}  // namespace btd
