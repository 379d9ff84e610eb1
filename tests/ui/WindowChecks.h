#pragma once
// What the window tests judge of a shown window: captions cut by their controls, controls drawn over
// each other; and the windows they judge alike.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/ConvertUtf.h"
#include "device/job/GPSDeviceJob.h"
#include "device/records/DeviceInfo.h"
#include "fakes/ScriptedPrompter.h"
#include "ui/GridTestUtil.h"
#include "ui/serial/CCheckPasswordDlg.h"
#include "ui/serial/CGPSConfigDlg.h"
#include "ui/serial/CSetPasswordDlg.h"

namespace btd::testing {

// The text as drawn: a single '&' marks the accelerator and takes no room, "&&" shows one '&'.
inline QString Drawn(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

inline int WidestLine(const QFontMetrics& metrics, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  return widest;
}

// Every visible caption of the window that does not fit, described for the failure message.
inline std::vector<std::string> CutCaptions(QWidget& window) {
  std::vector<std::string> cut;
  auto report = [&](QWidget* w, const QString& text, int need, int have) {
    cut.push_back(N(w->objectName()) + " \"" + N(text) + "\" needs " + std::to_string(need) + " px, has " +
                  std::to_string(have));
  };
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window)) {
      continue;
    }
    QStyle* style = w->style();
    if (auto* label = qobject_cast<QLabel*>(w)) {
      const QString text = label->text();
      if (text.isEmpty() || !label->pixmap().isNull()) {
        continue;
      }
      const QRect room = label->contentsRect().marginsRemoved(
          QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
      if (label->wordWrap()) {
        const int need = label->heightForWidth(label->width());
        if (need > label->height()) {
          report(w, text, need, label->height());
        }
      } else {
        const int need = WidestLine(label->fontMetrics(), Drawn(text));
        if (need > room.width()) {
          report(w, text, need, room.width());
        }
      }
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      const QString text = Drawn(button->text());
      if (text.isEmpty()) {
        continue;
      }
      int need = WidestLine(button->fontMetrics(), text);
      if (qobject_cast<QCheckBox*>(w)) {
        need += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
      } else if (qobject_cast<QRadioButton*>(w)) {
        need += style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
                style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
      } else {
        need += 6;  // the push button's frame
      }
      if (need > button->width()) {
        report(w, text, need, button->width());
      }
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      const QString text = Drawn(group->title());
      if (text.isEmpty()) {
        continue;
      }
      // The title sits inside the frame with a few pixels of the frame line on each side.
      const int need = group->fontMetrics().horizontalAdvance(text) + 16;
      if (need > group->width()) {
        report(w, text, need, group->width());
      }
    }
  }
  return cut;
}

// A control that draws text or takes input, as against frames, pages and the parts of a control.
inline bool IsControl(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) {
    return !label->text().isEmpty() && label->pixmap().isNull();
  }
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    return !button->text().isEmpty();
  }
  return qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSlider*>(w) ||
         qobject_cast<QProgressBar*>(w) || qobject_cast<QAbstractSpinBox*>(w);
}

// Inside a composite control (a list's edit, a spin box's edit, a grid's scroll bars, a tab bar's
// arrows): not a control of the dialog's own.
inline bool IsPartOfAControl(QWidget* w, QWidget* window) {
  for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
    if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QAbstractScrollArea*>(p) ||
        qobject_cast<QTabBar*>(p)) {
      return true;
    }
  }
  return false;
}

// Where the control draws, in its own coordinates: a label's text where its alignment puts it, a check
// box's or radio button's indicator with its text, the whole of any other control.
inline QRect DrawnRect(QWidget* w) {
  QStyle* style = w->style();
  if (auto* label = qobject_cast<QLabel*>(w)) {
    const QRect room = label->contentsRect().marginsRemoved(
        QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
    const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    return label->fontMetrics().boundingRect(room, flags, Drawn(label->text())).intersected(label->rect());
  }
  auto indicatorRect = [&](int indicator, int spacing, const QString& text) {
    const int width = style->pixelMetric(static_cast<QStyle::PixelMetric>(indicator), nullptr, w) +
                      style->pixelMetric(static_cast<QStyle::PixelMetric>(spacing), nullptr, w) +
                      WidestLine(w->fontMetrics(), Drawn(text));
    return QRect(0, 0, std::min(width, w->width()), w->height());
  };
  if (auto* check = qobject_cast<QCheckBox*>(w)) {
    return indicatorRect(QStyle::PM_IndicatorWidth, QStyle::PM_CheckBoxLabelSpacing, check->text());
  }
  if (auto* radio = qobject_cast<QRadioButton*>(w)) {
    return indicatorRect(QStyle::PM_ExclusiveIndicatorWidth, QStyle::PM_RadioButtonLabelSpacing, radio->text());
  }
  return w->rect();
}

// Every pair of visible controls that draw over each other, described for the failure message.
inline std::vector<std::string> OverlappingControls(QWidget& window) {
  std::vector<std::pair<QWidget*, QRect>> controls;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (w->isVisibleTo(&window) && IsControl(w) && !IsPartOfAControl(w, &window)) {
      controls.emplace_back(w, DrawnRect(w).translated(w->mapTo(&window, QPoint(0, 0))));
    }
  }
  std::vector<std::string> out;
  for (size_t i = 0; i < controls.size(); ++i) {
    for (size_t j = i + 1; j < controls.size(); ++j) {
      if (controls[i].second.intersects(controls[j].second)) {
        auto name = [](QWidget* w) {
          QString text;
          if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
          } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
          }
          return N(w->objectName()) + (text.isEmpty() ? std::string() : " \"" + N(text) + "\"");
        };
        out.push_back(name(controls[i].first) + " overlaps " + name(controls[j].first));
      }
    }
  }
  return out;
}

// Every visible control that a group box of the window frames but does not hold whole, described for
// the failure message. A group frames its own children and, in a dialog whose controls are placed by
// hand over it, every control that reaches into it.
inline std::vector<std::string> ControlsOutsideTheirGroup(QWidget& window) {
  std::vector<std::string> out;
  const QList<QGroupBox*> groups = window.findChildren<QGroupBox*>();
  for (QGroupBox* group : groups) {
    if (!group->isVisibleTo(&window)) {
      continue;
    }
    const QRect frame(group->mapTo(&window, QPoint(0, 0)), group->size());
    for (QWidget* w : window.findChildren<QWidget*>()) {
      if (w == group || w->isAncestorOf(group) || !w->isVisibleTo(&window) || IsPartOfAControl(w, &window) ||
          !(IsControl(w) || qobject_cast<QGroupBox*>(w))) {
        continue;
      }
      const QRect at(w->mapTo(&window, QPoint(0, 0)), w->size());
      // A group that encloses this one frames it in turn.
      if ((group->isAncestorOf(w) || frame.intersects(at)) && !frame.contains(at) &&
          !(qobject_cast<QGroupBox*>(w) && at.contains(frame))) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) {
          text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
          text = button->text();
        }
        out.push_back(N(w->objectName()) + (text.isEmpty() ? std::string() : " \"" + N(text) + "\"") + " at x " +
                      std::to_string(at.left()) + " to " + std::to_string(at.right()) + " sticks out of group " +
                      N(group->objectName()) + " \"" + N(group->title()) + "\" ending at x " +
                      std::to_string(frame.right()) + " (y " + std::to_string(at.top()) + " to " +
                      std::to_string(at.bottom()) + " against " + std::to_string(frame.top()) + " to " +
                      std::to_string(frame.bottom()) + ")");
      }
    }
  }
  return out;
}

// Opens each serial settings window, ready to show, and hands it to judge with its name: the settings
// of a logger with three criteria and a name, without and with log-in, the log-in check and the log-in
// setting.
template <class Judge>
void OpenSerialSettingsDialogs(Judge judge) {
  ScriptedPrompter prompter;
  DeviceInfo info;
  info.criteria.present = 1;
  info.criteria.Append(120, 300, 250, 1, 50, 600, 1, 2, 3, 1, 1);
  info.criteria.Append(70, 0, 400, 1, 90, 1100, 4, 5, 6, 1, 1);
  info.criteria.Append(0, 450, 0, 1, 140, 200, 7, 8, 9, 1, 1);
  info.deviceNameFlag = 1;
  info.deviceName = NarrowString("Bike");
  info.memoryUsedPercent = 40;
  for (bool passwords : {false, true}) {
    CGPSConfigDlg dlg(info, kDeviceOk, passwords, u"", u"");
    dlg.EnsureInitialized();
    judge(dlg, passwords ? "serial settings with log-in" : "serial settings");
  }
  GPSDeviceJob job;
  job.family = 3;
  {
    CCheckPasswordDlg dlg(job, true);
    dlg.EnsureInitialized();
    judge(dlg, "log-in check");
  }
  {
    CSetPasswordDlg dlg(job);
    dlg.EnsureInitialized();
    judge(dlg, "log-in setting");
  }
}

}  // namespace btd::testing
