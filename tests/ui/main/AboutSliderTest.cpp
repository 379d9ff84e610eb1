/*
 * Checks the About dialog's texts and OK button against the shipped string tables, and the colour
 * in which the slider's thumb is painted. The dialog test changes the process-wide
 * UiResourceManager, then clears it and selects US English again at its end. The slider tests
 * judge by pixels, read from a grab of the widget or from an image passed straight to the draw
 * method.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "fakes/ShippedFiles.h"
#include "platform/Prompter.h"
#include "ui/common/CMyExtSliderWnd.h"
#include "ui/common/UiStrings.h"
#include "ui/main/CAboutBrenkoDlg.h"

namespace btd {
namespace {

TEST(CAboutBrenkoDlg, TextsAndOkButton) {
  UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
  UiResourceManager::Get().SetDesiredLanguage(1032);  // no Greek table: English texts
  CAboutBrenkoDlg dlg;
  dlg.EnsureInitialized();
  EXPECT_EQ(QStringLiteral("About"), dlg.windowTitle());
  EXPECT_EQ(QStringLiteral("Trail Desk Version 2.00.000"), dlg.Control<QLabel>(1008)->text());
  QString build = dlg.Control<QLabel>(1033)->text();
  EXPECT_TRUE(build.startsWith(QStringLiteral("Build Date: "))) << build.toStdString();
  // The last four characters of __DATE__ are the year, so the dialog and this test may be compiled
  // on different days of one year.
  EXPECT_EQ(QStringLiteral(__DATE__).right(4), build.right(4));
  EXPECT_FALSE(dlg.Control<QLabel>(1009)->text().isEmpty());
  EXPECT_EQ(1, dlg.Control<QLabel>(1010)->text().count(QLatin1Char('\n')));
  EXPECT_FALSE(dlg.Control<QLabel>(1007)->pixmap().isNull());
  QPushButton* ok = dlg.Control<QPushButton>(IDOK);
  ASSERT_NE(nullptr, ok);
  EXPECT_EQ(QStringLiteral("OK"), ok->text());
  dlg.show();
  ok->click();
  EXPECT_EQ(IDOK, dlg.result());
  EXPECT_FALSE(dlg.isVisible());
  UiResourceManager::Get().Clear();
  UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
}

QColor ThumbColour(CMyExtSliderWnd& slider) {
  QImage image = slider.grab().toImage();
  // ThumbRect is in widget coordinates and the grab is in device pixels: at a ratio of 2, a centre
  // of (80, 15) is read at (160, 30).
  QPoint centre = slider.ThumbRect().center() * image.devicePixelRatio();
  return image.pixelColor(centre);
}

TEST(CMyExtSliderWnd, ThumbRedWhenEnabledGreyWhenDisabledKitOtherwise) {
  CMyExtSliderWnd slider;
  slider.setRange(0, 100);
  slider.setValue(40);
  slider.resize(200, 30);
  EXPECT_EQ(QColor(255, 0, 0), ThumbColour(slider));
  slider.setEnabled(false);
  EXPECT_EQ(QColor(200, 200, 200), ThumbColour(slider));
  slider.setEnabled(true);
  slider.SetNoThumb(true);
  EXPECT_NE(QColor(255, 0, 0), ThumbColour(slider));
  slider.SetNoThumb(false);
  slider.SetDrawingStyle(0);
  EXPECT_NE(QColor(255, 0, 0), ThumbColour(slider));
}

TEST(CMyExtSliderWnd, OnSliderDrawThumbAnswersWhetherItPainted) {
  CMyExtSliderWnd slider;
  slider.resize(200, 30);
  QImage image(200, 30, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  EXPECT_TRUE(slider.OnSliderDrawThumb(painter, QRect(10, 5, 8, 20)));
  // The rectangle covers x 10 to 17 and y 5 to 24, so this pixel lies inside the thumb.
  EXPECT_EQ(QColor(255, 0, 0), image.pixelColor(14, 15));
  EXPECT_FALSE(slider.OnSliderDrawThumb(painter, QRect(500, 5, 8, 20)));  // not visible
  slider.SetNoThumb(true);
  EXPECT_FALSE(slider.OnSliderDrawThumb(painter, QRect(10, 5, 8, 20)));
}

}  // namespace
}  // namespace btd
