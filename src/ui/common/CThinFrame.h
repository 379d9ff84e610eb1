#pragma once
// A thin child window that carries one page inside a tab container: the page fills the frame's
// client area, 2 pixels inside a border drawn in the palette's button colours, and takes the focus
// whenever the frame gets it.
#include <QWidget>

namespace btd {

class CThinFrame : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kBorder = 2;

  CThinFrame();

  // The page the frame carries (its first child widget), or nullptr.
  QWidget* Page() const;
  bool AutoDelete() const { return autoDelete_; }
  void SetAutoDelete(bool on) { autoDelete_ = on; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool autoDelete_ = false;
};

// Makes the frame a visible child of the page's parent with the page's object name and moves the
// page into it; the frame is then owned by that parent. False (the page stays where it was) when the
// page has no parent to take the frame.
bool CreateThinFramePage(CThinFrame* frame, QWidget* page);

}  // namespace btd
