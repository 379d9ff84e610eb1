#pragma once
// A value label of the drive settings dialogs: a sunken field on the base colour that reports a click of
// the left button, where the dialog opens its number pad.
#include <QLabel>

namespace btd {

class ClickLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ClickLabel(QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace btd
