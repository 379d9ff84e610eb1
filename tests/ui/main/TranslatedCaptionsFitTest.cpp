// The main window and the options dialog in each of the fifteen UI languages: every caption shown
// (label, button, check box, radio button, group-box title) fits its widget, measured with the
// widget's own font, so no translation is drawn cut off. The main window is checked at the size it
// opens in and at the smallest size the user can drag it to.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGlyphRun>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QStyle>
#include <QTest>
#include <QTextLayout>
#include <string>
#include <vector>

#include "fakes/TempSettingsRoot.h"
#include "store/ProjectMgr.h"
#include "ui/GridTestUtil.h"
#include "ui/common/UiLanguage.h"
#include "ui/common/UiStrings.h"
#include "ui/main/COptionsDlg.h"
#include "ui/main/CroamFolio_prjApp.h"
#include "ui/main/CroamFolio_prjDlg.h"

namespace btd {
namespace {

using testing::N;

// The text as drawn: a single '&' marks the accelerator and takes no room, "&&" shows one '&'.
QString Drawn(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

int WidestLine(const QFontMetrics& metrics, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  return widest;
}

// Every visible caption of the window that does not fit, described for the failure message.
std::vector<std::string> CutCaptions(QWidget& window) {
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

class TranslatedCaptionsFitTest : public ::testing::TestWithParam<UiLanguage> {
 protected:
  void SetUp() override {
    ASSERT_EQ(15, UiResourceManager::Get().LoadFolder(u"" BTD_SOURCE_DIR "/res/strings"));
    UiResourceManager::Get().SetDesiredLanguage(GetParam().langId);
    ASSERT_TRUE(fx_.Open());
    GetProjectMgr()->project = fx_.project();
  }
  void TearDown() override {
    GetProjectMgr()->project = nullptr;
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    UiResourceManager::Get().Clear();
  }

  TempSettingsRoot settings_;
  testing::ProjectFixture fx_;
};

// The fonts that draw these languages are installed, so the widths measured are those of real
// glyphs and not of the empty boxes drawn for missing ones (glyph 0).
TEST_P(TranslatedCaptionsFitTest, EveryCharacterHasAGlyph) {
  for (unsigned id : {282u, 61193u, 283u}) {
    const QString sample = UiText(id);
    ASSERT_FALSE(sample.isEmpty()) << id;
    QTextLayout layout(sample, QApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty()) << id;
    for (const QGlyphRun& run : runs) {
      for (quint32 glyph : run.glyphIndexes()) {
        EXPECT_NE(0u, glyph) << N(sample) << " has a character without a glyph in " << N(run.rawFont().familyName());
      }
    }
  }
}

TEST_P(TranslatedCaptionsFitTest, MainWindowCaptionsAreNotCut) {
  CroamFolio_prjDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  if (GetParam().langId != kLangEnglishUs) {
    EXPECT_NE(QStringLiteral("Read from file..."), dlg.Button(1008)->text()) << "the texts are not translated";
  }
  for (const std::string& cut : CutCaptions(dlg)) {
    ADD_FAILURE() << "opened: " << cut;
  }
  dlg.resize(100, 100);  // as small as the user can drag it
  QTest::qWait(20);
  for (const std::string& cut : CutCaptions(dlg)) {
    ADD_FAILURE() << "minimum: " << cut;
  }
}

TEST_P(TranslatedCaptionsFitTest, OptionsDialogCaptionsAreNotCut) {
  COptionsDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_EQ(UiText(61194), dlg.windowTitle());
  for (const std::string& cut : CutCaptions(dlg)) {
    ADD_FAILURE() << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, TranslatedCaptionsFitTest, ::testing::ValuesIn(UiLanguages()),
                         [](const ::testing::TestParamInfo<UiLanguage>& info) {
                           return std::to_string(info.param.langId);
                         });

}  // namespace
}  // namespace btd
