#pragma once
// The slider of the drive-logger settings dialogs: paints its own solid thumb, red while enabled and
// grey while disabled.
#include <QSlider>

namespace btd {

class CMyExtSliderWnd : public QSlider {
  Q_OBJECT

 public:
  explicit CMyExtSliderWnd(QWidget* parent = nullptr);
  ~CMyExtSliderWnd() override;

  // The themed drawing style (1) is the one whose thumb this class paints; others paint as usual.
  void SetDrawingStyle(int style) { drawingStyle_ = style; }
  int GetDrawingStyle() const { return drawingStyle_; }
  // A slider without a thumb (the TBS_NOTHUMB style).
  void SetNoThumb(bool noThumb) { noThumb_ = noThumb; }
  bool HasNoThumb() const { return noThumb_; }

  QRect ThumbRect() const;
  // Paints the thumb; false when the usual painting must do it.
  bool OnSliderDrawThumb(QPainter& painter, const QRect& thumb);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int drawingStyle_ = 1;
  bool noThumb_ = false;
};

}  // namespace btd
