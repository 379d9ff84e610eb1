#pragma once
// Anchoring of resizable dialogs: each anchored control's left-top and right-bottom corners move by
// a share (in percent) of the dialog's growth in width and height since the anchors were set.
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace btd {

struct AnchorPercent {
  int x;
  int y;
};

class AnchorLayout {
 public:
  // Takes the dialog's current client size as the base size.
  void SetBase(QSize clientSize) { base_ = clientSize; }
  // Anchors a control at its current geometry.
  void Add(QWidget* control, AnchorPercent leftTop, AnchorPercent rightBottom);
  // Moves the anchored controls for the new client size.
  void Apply(QSize clientSize);

 private:
  struct Item {
    QPointer<QWidget> control;
    QRect start;
    AnchorPercent leftTop;
    AnchorPercent rightBottom;
  };
  QSize base_;
  std::vector<Item> items_;
};

}  // namespace btd
