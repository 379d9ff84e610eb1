#pragma once
// The GPS log-rate list of the drive settings dialogs: "1Hz", "5Hz", "10Hz", carrying the intervals 10, 2
// and 1 in tenths of a second as the settings record codes them.
#include <cstdint>
#include <optional>

class QComboBox;

namespace btd {

// Empties the list, inserts the three entries in that order and selects the one of the interval (1 "10Hz",
// 2 "5Hz", 10 "1Hz"); any other interval leaves the list without a selection.
void FillRateList(QComboBox* list, int32_t interval);
// The position of an interval's entry, or -1.
int RateListPosition(int32_t interval);
// The selected entry's interval; none without a selection.
std::optional<int32_t> SelectedRate(const QComboBox* list);

}  // namespace btd
