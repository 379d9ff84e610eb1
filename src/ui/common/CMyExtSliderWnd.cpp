/*
 * Paints the slider either wholly through Qt or, in drawing style 1, in passes: the widget style
 * draws the groove and any ticks, then the thumb is filled as a flat rectangle. paintEvent leads
 * this and hands the handle back to the widget style when OnSliderDrawThumb returns false.
 */
#include "ui/common/CMyExtSliderWnd.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace btd {

CMyExtSliderWnd::CMyExtSliderWnd(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

CMyExtSliderWnd::~CMyExtSliderWnd() = default;

QRect CMyExtSliderWnd::ThumbRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

bool CMyExtSliderWnd::OnSliderDrawThumb(QPainter& painter, const QRect& thumb) {
  // A painter without clipping passes at once, because its clip region would be empty and
  // intersect nothing.
  bool visible = thumb.intersects(rect()) && (!painter.hasClipping() || painter.clipRegion().intersects(thumb));
  if (!visible || drawingStyle_ != 1 || noThumb_) {
    return false;
  }
  painter.fillRect(thumb, isEnabled() ? QColor(255, 0, 0) : QColor(200, 200, 200));
  return true;
}

void CMyExtSliderWnd::paintEvent(QPaintEvent* event) {
  if (drawingStyle_ != 1) {
    QSlider::paintEvent(event);
    return;
  }
  QPainter painter(this);
  QStyleOptionSlider option;
  initStyleOption(&option);
  QRect thumb = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  // The groove and ticks as usual; the thumb is ours, and a slider without one gets none.
  option.subControls = QStyle::SC_SliderGroove;
  if (tickPosition() != QSlider::NoTicks) {
    option.subControls |= QStyle::SC_SliderTickmarks;
  }
  style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
  // This return must come before the call below: OnSliderDrawThumb also returns false for
  // noThumb_, and the fallback would then draw a handle.
  if (noThumb_) {
    return;
  }
  if (!OnSliderDrawThumb(painter, thumb)) {
    option.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
  }
}

}  // namespace btd
