#include "ui/common/WindowFit.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace btd {

namespace {

// The text as drawn: a single '&' marks the accelerator and takes no room, "&&" shows one '&'.
int TextWidth(const QWidget& w, QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    widest = std::max(widest, w.fontMetrics().horizontalAdvance(line));
  }
  return widest;
}

}  // namespace

int TitleWidthNeed(const QWidget& window) {
  const QString title = window.windowTitle();
  if (title.isEmpty()) {
    return 0;
  }
  // Title bars draw in a bold face of about the application's size.
  QFont font = QApplication::font();
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(title) + kTitleBarButtonsRoom;
}

QSize WindowRoom(const QWidget& window) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) {
    return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  const QRect area = screen->availableGeometry();
  return QSize(area.width() - 2 * kFrameBorder, area.height() - kFrameTitleBarHeight - kFrameBorder);
}

namespace {

// The room of the window's client on its screen: the screen under the window's centre, or the primary
// screen when that lies on none, less the frame; empty without a screen.
QRect ClientRoom(const QWidget& window) {
  const QScreen* screen = QGuiApplication::screenAt(window.geometry().center());
  if (!screen) {
    screen = QGuiApplication::primaryScreen();
  }
  if (!screen) {
    return QRect();
  }
  return screen->availableGeometry().adjusted(kFrameBorder, kFrameTitleBarHeight, -kFrameBorder, -kFrameBorder);
}

}  // namespace

void FitScreenRoom(QWidget& window) {
  // A dialog shown as a page inside another window has its place there.
  const QRect room = window.isWindow() ? ClientRoom(window) : QRect();
  if (room.isEmpty()) {
    return;
  }
  // A fixed dialog whose controls are placed by hand draws its rows closer together; any other window
  // keeps its controls where its layout or anchors put them for the size it gets.
  if (!window.layout() && window.minimumHeight() == window.maximumHeight() && window.height() > room.height()) {
    const double factor = static_cast<double>(room.height()) / window.height();
    for (QWidget* w : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (w->isWindow()) {
        continue;
      }
      const QRect g = w->geometry();
      const int top = static_cast<int>(std::floor(g.y() * factor));
      const int bottom = static_cast<int>(std::floor((g.y() + g.height()) * factor));
      w->setGeometry(g.x(), top, g.width(), std::max(1, bottom - top));
    }
    window.setFixedHeight(room.height());
  }
  const QSize minimum = window.minimumSize();
  if (minimum.width() > room.width() || minimum.height() > room.height()) {
    window.setMinimumSize(minimum.boundedTo(room.size()));
  }
  if (window.width() > room.width() || window.height() > room.height()) {
    window.resize(window.size().boundedTo(room.size()));
  }
}

void KeepOnScreen(QWidget& window) {
  FitScreenRoom(window);
  const QRect room = window.isWindow() ? ClientRoom(window) : QRect();
  if (room.isEmpty()) {
    return;
  }
  const QRect current = window.geometry();
  const int left = std::clamp(current.left(), room.left(), room.left() + room.width() - current.width());
  const int top = std::clamp(current.top(), room.top(), room.top() + room.height() - current.height());
  if (left != current.left() || top != current.top()) {
    window.setGeometry(QRect(QPoint(left, top), current.size()));
  }
}

int CaptionWidthNeed(QWidget* w) {
  QStyle* style = w->style();
  if (auto* label = qobject_cast<QLabel*>(w)) {
    if (label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull()) {
      return 0;
    }
    return TextWidth(*label, label->text()) + 2 * label->margin() + label->contentsMargins().left() +
           label->contentsMargins().right() + 1;
  }
  if (auto* check = qobject_cast<QCheckBox*>(w)) {
    return check->text().isEmpty()
               ? 0
               : TextWidth(*check, check->text()) + style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                     style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w) + 1;
  }
  if (auto* radio = qobject_cast<QRadioButton*>(w)) {
    return radio->text().isEmpty()
               ? 0
               : TextWidth(*radio, radio->text()) + style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
                     style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w) + 1;
  }
  if (auto* button = qobject_cast<QPushButton*>(w)) {
    return button->text().isEmpty() ? 0 : TextWidth(*button, button->text()) + 10;  // the frame and a little air
  }
  if (auto* group = qobject_cast<QGroupBox*>(w)) {
    return group->title().isEmpty() ? 0 : TextWidth(*group, group->title()) + 18;
  }
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) {
      widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
    }
    if (widest == 0) {
      return 0;
    }
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const QSize content(widest, combo->fontMetrics().height());
    return style->sizeFromContents(QStyle::CT_ComboBox, &option, content, combo).width() + 1;
  }
  return 0;
}

int WidenPlacedControls(QWidget& dialog, int maxWidth) {
  const QList<QWidget*> controls = dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  const int width = dialog.width();
  // Every edge of a control is a place along the width; each place moves right by at least what the
  // places before it moved (so nothing shrinks), and a control's right edge stands at least its need
  // from its left edge.
  std::map<int, int> moved;  // place -> new place
  moved[0] = 0;
  moved[width] = width;
  struct Need {
    int left;
    int right;
    int width;
  };
  std::vector<Need> needs;
  for (QWidget* w : controls) {
    if (w->isWindow()) {
      continue;
    }
    const QRect g = w->geometry();
    moved[std::max(0, g.left())] = 0;
    moved[std::max(0, g.left() + g.width())] = 0;
    if (w->isHidden() || g.width() <= 0) {
      continue;
    }
    const int need = CaptionWidthNeed(w);
    if (need > g.width()) {
      needs.push_back({std::max(0, g.left()), std::max(0, g.left() + g.width()), need});
    }
  }
  if (needs.empty()) {
    return width;
  }
  int lastPlace = 0;
  int lastNew = 0;
  for (auto& [place, to] : moved) {
    int at = lastNew + (place - lastPlace);
    for (const Need& n : needs) {
      if (n.right == place) {
        at = std::max(at, moved[n.left] + n.width);
      }
    }
    to = at;
    lastPlace = place;
    lastNew = at;
  }
  int grown = std::max(width, moved.rbegin()->second);
  double scale = 1.0;
  if (grown > maxWidth && maxWidth > 0) {
    scale = static_cast<double>(std::max(width, maxWidth)) / grown;
    grown = std::max(width, maxWidth);
  }
  auto map = [&](int place) { return static_cast<int>(std::floor(moved[std::max(0, place)] * scale)); };
  for (QWidget* w : controls) {
    if (w->isWindow()) {
      continue;
    }
    const QRect g = w->geometry();
    const int left = map(g.left());
    const int right = map(g.left() + g.width());
    w->setGeometry(left, g.y(), std::max(1, right - left), g.height());
  }
  if (dialog.minimumWidth() == dialog.maximumWidth()) {
    dialog.setFixedWidth(grown);
  } else {
    dialog.setMinimumWidth(std::max(dialog.minimumWidth(), std::min(grown, dialog.maximumWidth())));
    dialog.resize(grown, dialog.height());
  }
  return grown;
}

void ScalePlacedControls(QWidget& dialog, double factor) {
  for (QWidget* w : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w->isWindow()) {
      continue;
    }
    const QRect g = w->geometry();
    const int left = static_cast<int>(std::floor(g.x() * factor));
    const int right = static_cast<int>(std::floor((g.x() + g.width()) * factor));
    w->setGeometry(left, g.y(), std::max(1, right - left), g.height());
  }
  const int width = static_cast<int>(std::ceil(dialog.width() * factor));
  if (dialog.minimumWidth() == dialog.maximumWidth()) {
    dialog.setFixedWidth(width);
  } else {
    dialog.resize(width, dialog.height());
  }
}

void FitTitle(QWidget& window) {
  const int room = WindowRoom(window).width();
  const int need = std::min(TitleWidthNeed(window), room);
  if (need <= window.width()) {
    return;
  }
  const bool fixed = window.minimumWidth() == window.maximumWidth();
  if (window.layout() || !fixed) {
    window.setMaximumWidth(std::max(window.maximumWidth(), need));
    window.setMinimumWidth(need);
    window.resize(need, window.height());
    return;
  }
  ScalePlacedControls(window, static_cast<double>(need) / window.width());
}

int ColumnWidthNeed(const QTableView& grid, int column) {
  const QHeaderView* header = grid.horizontalHeader();
  const int title = header->isHidden() ? 0 : header->sectionSizeHint(column);
  return std::max(title, static_cast<const QAbstractItemView&>(grid).sizeHintForColumn(column));
}

int FitColumns(QTableView& grid, const std::vector<int>& minimumWidths, int filler) {
  QHeaderView* header = grid.horizontalHeader();
  const int columns = header->count();
  if (columns == 0) {
    return 0;
  }
  // The title's room depends on the header's style and font, which come with polishing.
  grid.ensurePolished();
  header->ensurePolished();
  // The room inside the frame, less the vertical scroll bar when the rows overflow.
  int room = grid.width() - 2 * grid.frameWidth();
  const int rowsHeight = grid.verticalHeader()->length() + (header->isHidden() ? 0 : header->sizeHint().height());
  if (rowsHeight > grid.height() - 2 * grid.frameWidth()) {
    room -= grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid);
  }
  std::vector<int> widths(static_cast<size_t>(columns));
  std::vector<int> needs(static_cast<size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    const int minimum = c < static_cast<int>(minimumWidths.size()) ? minimumWidths[static_cast<size_t>(c)] : 0;
    needs[static_cast<size_t>(c)] =
        header->sectionResizeMode(c) == QHeaderView::Fixed ? minimum : std::max(minimum, ColumnWidthNeed(grid, c));
  }
  // Every column gets what it needs, the filler what is left beyond; where the room is short the
  // header grows past the view, which then scrolls across rather than cutting a column.
  int needed = 0;
  for (int c = 0; c < columns; ++c) {
    widths[static_cast<size_t>(c)] = needs[static_cast<size_t>(c)];
    needed += needs[static_cast<size_t>(c)];
  }
  if (room > needed && filler >= 0 && filler < columns) {
    widths[static_cast<size_t>(filler)] += room - needed;
  }
  for (int c = 0; c < columns; ++c) {
    header->resizeSection(c, widths[static_cast<size_t>(c)]);
  }
  return std::max(0, needed - room);
}

namespace {

// Refits its grid's columns on every resize and change of rows, until the user sizes a column.
class ColumnFitter : public QObject {
 public:
  ColumnFitter(QTableView& grid, std::vector<int> minimumWidths, int filler)
      : QObject(&grid), grid_(grid), minimumWidths_(std::move(minimumWidths)), filler_(filler) {
    grid.installEventFilter(this);
    // Only a drag of a section's edge by the user counts as sizing a column.
    connect(grid.horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
      if (!fitting_ && (QApplication::mouseButtons() & Qt::LeftButton)) {
        userSized_ = true;
      }
    });
    if (QAbstractItemModel* model = grid.model()) {
      // Fresh rows are fitted afresh.
      connect(model, &QAbstractItemModel::modelReset, this, [this] {
        userSized_ = false;
        Fit();
      });
      connect(model, &QAbstractItemModel::layoutChanged, this, [this] { Fit(); });
      connect(model, &QAbstractItemModel::rowsInserted, this, [this] { Fit(); });
    }
  }
  void Fit() {
    if (userSized_) {
      return;
    }
    fitting_ = true;
    const int lacking = FitColumns(grid_, minimumWidths_, filler_);
    fitting_ = false;
    if (lacking > 0 && mayGrow_) {
      GrowWindow(lacking);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &grid_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
      Fit();
    }
    if (watched == &grid_ && event->type() == QEvent::Show) {
      // Once shown, the header has its final look.
      QMetaObject::invokeMethod(
          this,
          [this] {
            Fit();
            mayGrow_ = false;  // from now on the user sizes the window
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QTableView& grid_;
  std::vector<int> minimumWidths_;
  int filler_;
  // Widens a resizable window whose grid follows its width by what the columns lack, as far as the
  // screen leaves room, and keeps its frame on the screen.
  void GrowWindow(int lacking) {
    QWidget* window = grid_.window();
    // A grid not yet resized with its window has had its share already.
    if (window == &grid_ || window->minimumWidth() == window->maximumWidth() || grid_.width() == grownAt_) {
      return;
    }
    grownAt_ = grid_.width();
    const int width = std::min({window->width() + lacking, WindowRoom(*window).width(), window->maximumWidth()});
    if (width <= window->width()) {
      return;
    }
    window->resize(width, window->height());
    if (window->isVisible() && window->screen()) {
      const QRect area = window->screen()->availableGeometry();
      QRect frame = window->frameGeometry();
      frame.moveRight(std::min(frame.right(), area.right()));
      frame.moveLeft(std::max(frame.left(), area.left()));
      window->move(frame.topLeft());
    }
  }

  bool fitting_ = false;
  bool userSized_ = false;
  bool mayGrow_ = true;
  int grownAt_ = -1;  // the grid's width when its window last grew
};

}  // namespace

void AutoFitColumns(QTableView& grid, std::vector<int> minimumWidths, int filler) {
  (new ColumnFitter(grid, std::move(minimumWidths), filler))->Fit();
}

}  // namespace btd
