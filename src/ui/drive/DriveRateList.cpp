/*
 * Maps the three GPS log rates to their stored intervals and back through one table, which sets
 * both the list order and the positions returned.
 */
#include "ui/drive/DriveRateList.h"

#include <QComboBox>
#include <QVariant>

namespace btd {

namespace {

struct RateEntry {
  const char* text;
  int32_t interval;
};
constexpr RateEntry kRates[] = {{"1Hz", 10}, {"5Hz", 2}, {"10Hz", 1}};

}  // namespace

int RateListPosition(int32_t interval) {
  for (int i = 0; i < 3; ++i) {
    if (kRates[i].interval == interval) {
      return i;
    }
  }
  return -1;
}

void FillRateList(QComboBox* list, int32_t interval) {
  if (!list) {
    return;
  }
  list->clear();
  for (const RateEntry& rate : kRates) {
    list->addItem(QString::fromLatin1(rate.text), QVariant(rate.interval));
  }
  // Qt selects the first entry added to an empty combo box, so -1 must be set explicitly to show
  // an unknown interval as no selection.
  list->setCurrentIndex(RateListPosition(interval));
}

std::optional<int32_t> SelectedRate(const QComboBox* list) {
  if (!list || list->currentIndex() < 0) {
    return std::nullopt;
  }
  return list->itemData(list->currentIndex()).toInt();
}

}  // namespace btd
