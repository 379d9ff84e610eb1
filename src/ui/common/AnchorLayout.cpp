#include "ui/common/AnchorLayout.h"

#include <algorithm>

namespace btd {

void AnchorLayout::Add(QWidget* control, AnchorPercent leftTop, AnchorPercent rightBottom) {
  items_.push_back(Item{control, control->geometry(), leftTop, rightBottom});
}

void AnchorLayout::Apply(QSize clientSize) {
  int dx = clientSize.width() - base_.width();
  int dy = clientSize.height() - base_.height();
  for (const Item& item : items_) {
    if (!item.control) {
      continue;
    }
    int left = item.start.left() + dx * item.leftTop.x / 100;
    int top = item.start.top() + dy * item.leftTop.y / 100;
    // The right and bottom edges are exclusive here so that widths add up without a pixel lost.
    int right = item.start.left() + item.start.width() + dx * item.rightBottom.x / 100;
    int bottom = item.start.top() + item.start.height() + dy * item.rightBottom.y / 100;
    item.control->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
  }
}

}  // namespace btd
