/*
 * Wraps a page in a thin bordered frame. CreateThinFramePage puts the frame in the page's old
 * place in the widget tree; from then on the frame finds its page by looking through its children,
 * sizes it on each resize that is not minimized, and passes the focus on to it.
 */
#include "ui/common/CThinFrame.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace btd {

CThinFrame::CThinFrame() : QWidget(nullptr) { setFocusPolicy(Qt::StrongFocus); }

QWidget* CThinFrame::Page() const {
  for (QObject* child : children()) {
    if (auto* widget = qobject_cast<QWidget*>(child)) {
      return widget;
    }
  }
  return nullptr;
}

void CThinFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A minimized window leaves the page's geometry as it was.
  if (window()->isMinimized()) {
    return;
  }
  if (QWidget* page = Page()) {
    // The border is taken off both sides: a frame 100 wide gives a page 96 wide, and one 3 wide
    // gives 0 instead of -1.
    const QSize size = event->size();
    page->setGeometry(kBorder, kBorder, std::max(0, size.width() - 2 * kBorder),
                      std::max(0, size.height() - 2 * kBorder));
  }
  update();
}

void CThinFrame::focusInEvent(QFocusEvent* event) {
  if (QWidget* page = Page()) {
    page->setFocus(event->reason());
    return;
  }
  QWidget::focusInEvent(event);
}

void CThinFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect all = rect();
  if (all.width() <= 2 * kBorder || all.height() <= 2 * kBorder) {
    return;
  }
  // Only the border: the page paints the inside.
  const QColor face = palette().color(QPalette::Button);
  painter.fillRect(QRect(0, 0, all.width(), kBorder), face);
  painter.fillRect(QRect(0, all.height() - kBorder, all.width(), kBorder), face);
  painter.fillRect(QRect(0, 0, kBorder, all.height()), face);
  painter.fillRect(QRect(all.width() - kBorder, 0, kBorder, all.height()), face);
  painter.setPen(palette().color(QPalette::Dark));
  // drawRect with a thin pen covers one pixel more than the rectangle's size, so without the -1
  // the right and bottom edges would fall outside the widget.
  painter.drawRect(all.adjusted(0, 0, -1, -1));
}

bool CreateThinFramePage(CThinFrame* frame, QWidget* page) {
  if (frame == nullptr || page == nullptr || page->parentWidget() == nullptr) {
    return false;
  }
  // Read before the page moves, since setParent below makes the frame its parent.
  QWidget* parent = page->parentWidget();
  frame->setParent(parent);
  frame->setObjectName(page->objectName());
  frame->setGeometry(0, 0, 0, 0);
  page->setParent(frame);
  page->move(CThinFrame::kBorder, CThinFrame::kBorder);
  // setParent hides a widget, so the page must be shown again.
  page->show();
  frame->show();
  frame->SetAutoDelete(true);
  return true;
}

}  // namespace btd
