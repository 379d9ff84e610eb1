// The main window as a new user first sees it: at 1024x640 and at its minimum size no two controls
// overlap, no header or button text is cut, and the top band holds both banner pictures; the
// application icon is set. The pictures are checked at scale 1 here and at scale 2 in a second run
// of this program under QT_SCALE_FACTOR=2.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/SettingsStore.h"
#include "fakes/ShippedFiles.h"
#include "fakes/TempSettingsRoot.h"
#include "log/CMTKLog.h"
#include "store/ProjectMgr.h"
#include "ui/GridTestUtil.h"
#include "ui/common/Artwork.h"
#include "ui/common/UiStrings.h"
#include "ui/grids/CTrackObjGridListWnd.h"
#include "ui/grids/CWpGridListWnd.h"
#include "ui/main/CroamFolio_prjApp.h"
#include "ui/main/CroamFolio_prjDlg.h"

namespace btd {
namespace {

using testing::N;

// The scale this run was started at (the second run sets it).
qreal ExpectedRatio() {
  const char* scale = std::getenv("BTD_EXPECT_SCALE");
  return scale && std::string(scale) == "2" ? 2.0 : 1.0;
}

// Saves the window's picture when BTD_SCREENSHOT_DIR names a folder, for a person to look at.
void KeepScreenshot(QWidget& window, const QString& name) {
  const char* dir = std::getenv("BTD_SCREENSHOT_DIR");
  if (dir && *dir) {
    window.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
  }
}

class MainWindowFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder());
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    ASSERT_TRUE(fx_.Open());
    GetProjectMgr()->project = fx_.project();
    // Every point column chosen, and a track with raw records, so that the point grid shows all 27
    // columns with values.
    ASSERT_TRUE(SaveWpGridListTerms(std::vector<bool>(kWpGridListTermCount, true)));
    std::vector<testing::PointSpec> specs;
    for (int i = 0; i < 30; ++i) {
      testing::PointSpec s{9.99 + i * 0.0003, 47.37 + i * 0.0002, 410.0 + i, testing::UtcTime(2024, 6, 1, 9, 0, i)};
      s.temperature = i % 7 == 0 ? 8 : 1;
      specs.push_back(s);
    }
    track_ = testing::MakeTrack(fx_, u"Evening ride along the lake shore", specs);
    testing::MakeTrack(fx_, u"Short walk", {specs.begin(), specs.begin() + 5});
  }
  void TearDown() override {
    GetProjectMgr()->project = nullptr;
    UiResourceManager::Get().Clear();
  }

  void AttachRaw(CroamFolio_prjDlg& dlg) {
    for (krnWayPoint_C* p = track_->GetFirstWaypoint(); p; p = p->GetNext()) {
      CMTKLog raw;
      raw.SetPdop(180);
      raw.SetHdop(95);
      raw.SetVdop(150);
      raw.SetGSensorX(-1234);
      raw.SetGSensorY(567);
      raw.SetGSensorZ(-20000);
      dlg.PointGrid()->PointLogMap.Attach(p, raw);
    }
  }

  // Every visible control but the banners, by id.
  static std::vector<std::pair<QString, QWidget*>> Controls(CroamFolio_prjDlg& dlg) {
    std::vector<std::pair<QString, QWidget*>> out;
    for (QWidget* w : dlg.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (w->isVisible() && w->objectName().startsWith(QLatin1Char('c')) &&
          w->objectName() != QStringLiteral("c1007") && w->objectName() != QStringLiteral("c1022")) {
        out.emplace_back(w->objectName(), w);
      }
    }
    return out;
  }

  void ExpectFits(CroamFolio_prjDlg& dlg, const char* where) {
    const auto controls = Controls(dlg);
    ASSERT_GE(controls.size(), 14u) << where;
    const QRect client = dlg.rect();
    for (size_t i = 0; i < controls.size(); ++i) {
      const QRect a = controls[i].second->geometry();
      EXPECT_TRUE(client.contains(a)) << where << ": " << N(controls[i].first) << " leaves the window";
      for (size_t j = i + 1; j < controls.size(); ++j) {
        EXPECT_FALSE(a.intersects(controls[j].second->geometry()))
            << where << ": " << N(controls[i].first) << " overlaps " << N(controls[j].first);
      }
      if (auto* button = qobject_cast<QPushButton*>(controls[i].second)) {
        const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
        EXPECT_LE(textWidth + 6, button->width()) << where << ": text of " << N(controls[i].first) << " is cut";
      }
    }
    auto headersFit = [&](QHeaderView* header, const char* grid) {
      ASSERT_GT(header->count(), 0) << grid;
      for (int c = 0; c < header->count(); ++c) {
        const QString title = header->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
            << where << ": " << grid << " header \"" << N(title) << "\" is cut";
      }
    };
    headersFit(dlg.TrackGrid()->horizontalHeader(), "track grid");
    headersFit(dlg.PointGrid()->horizontalHeader(), "point grid");
    // Both grids keep rows to show.
    EXPECT_GE(dlg.TrackGrid()->viewport()->height(), 2 * dlg.TrackGrid()->verticalHeader()->defaultSectionSize())
        << where;
    EXPECT_GE(dlg.PointGrid()->viewport()->height(), 3 * dlg.PointGrid()->verticalHeader()->defaultSectionSize())
        << where;
  }

  void ExpectBanners(CroamFolio_prjDlg& dlg, const char* where) {
    const qreal ratio = ExpectedRatio();
    EXPECT_EQ(ratio, dlg.devicePixelRatioF()) << where;
    for (int id : {1007, 1022}) {
      QLabel* banner = dlg.Control<QLabel>(id);
      ASSERT_NE(nullptr, banner);
      EXPECT_TRUE(banner->isVisible()) << id;
      const QPixmap pixmap = banner->pixmap();
      ASSERT_FALSE(pixmap.isNull()) << where << ": banner " << id << " is empty";
      EXPECT_EQ(ratio, pixmap.devicePixelRatio()) << where << ": " << id;
      EXPECT_EQ(banner->size() * ratio, pixmap.size()) << where << ": " << id;
      // A picture, not a blank: several colours in it.
      const QImage image = pixmap.toImage();
      std::vector<QRgb> seen;
      for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 7) {
          const QRgb c = image.pixel(x, y);
          if (qAlpha(c) > 0 && std::find(seen.begin(), seen.end(), c) == seen.end()) {
            seen.push_back(c);
          }
        }
      }
      EXPECT_GT(seen.size(), 20u) << where << ": banner " << id;
    }
    // The band at the top is covered: the two banners together span it.
    const QRect left = dlg.Control<QLabel>(1007)->geometry();
    const QRect right = dlg.Control<QLabel>(1022)->geometry();
    EXPECT_LE(right.left(), left.right());
    EXPECT_GE(right.right(), dlg.Button(1008)->geometry().right());
  }

  TempSettingsRoot settings_;
  testing::ProjectFixture fx_;
  krnLine_C* track_ = nullptr;
};

TEST_F(MainWindowFitTest, At1024x640AndAtTheMinimumNothingOverlapsAndNothingIsCut) {
  CroamFolio_prjDlg dlg;
  AttachRaw(dlg);
  dlg.resize(1024, 640);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  ASSERT_EQ(QSize(1024, 640), dlg.size());
  ASSERT_EQ(27, dlg.PointGrid()->Model()->columnCount());
  ExpectFits(dlg, "1024x640");
  ExpectBanners(dlg, "1024x640");
  KeepScreenshot(dlg, QStringLiteral("main-1024x640@%1.png").arg(ExpectedRatio()));

  dlg.resize(100, 100);  // as small as the user can drag it
  QTest::qWait(20);
  const QSize minimum = dlg.size();
  EXPECT_EQ(dlg.minimumSize(), minimum);
  EXPECT_LE(minimum.width(), 1024);
  EXPECT_LE(minimum.height(), 640);
  ExpectFits(dlg, "minimum");
  ExpectBanners(dlg, "minimum");
  KeepScreenshot(dlg, QStringLiteral("main-minimum@%1.png").arg(ExpectedRatio()));

  // The grids take what the window gains.
  const QSize tracksBefore = dlg.TrackGrid()->size();
  const QSize pointsBefore = dlg.PointGrid()->size();
  dlg.resize(minimum + QSize(300, 400));
  QTest::qWait(20);
  // 30 % and 70 % of the added height, give or take the pixel of rounding.
  EXPECT_EQ(tracksBefore.width() + 300, dlg.TrackGrid()->width());
  EXPECT_EQ(pointsBefore.width() + 300, dlg.PointGrid()->width());
  EXPECT_NEAR(tracksBefore.height() + 120, dlg.TrackGrid()->height(), 1);
  EXPECT_NEAR(pointsBefore.height() + 280, dlg.PointGrid()->height(), 1);
}

TEST_F(MainWindowFitTest, TheIconIsSetOnTheApplicationAndTheWindow) {
  CroamFolio_prjDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  const QIcon icon = dlg.windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_GE(icon.availableSizes().size(), 5);
  EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
  EXPECT_TRUE(icon.availableSizes().contains(QSize(64, 64)));
  // At twice the scale a 32-pixel icon comes from the 64-pixel picture, not a blown-up one.
  const QPixmap crisp = icon.pixmap(QSize(32, 32), 2.0);
  EXPECT_EQ(QSize(64, 64), crisp.size());
  // The application start-up sets it for every window (and the task bar).
  InstallApplicationIcon();
  EXPECT_FALSE(QApplication::windowIcon().isNull());
  EXPECT_TRUE(QApplication::windowIcon().availableSizes().contains(QSize(48, 48)));
  const QImage small = PaintApplicationIcon(16).toImage();
  EXPECT_EQ(QSize(16, 16), small.size());
  EXPECT_EQ(0, qAlpha(small.pixel(0, 0)));  // rounded corners
  EXPECT_EQ(255, qAlpha(small.pixel(8, 8)));
}

// The same window checks at scale 2, in a fresh run of this program.
TEST(MainWindowScale, BannersAreCrispAtScaleTwo) {
  if (ExpectedRatio() != 1.0) {
    GTEST_SKIP() << "this is the scale-2 run itself";
  }
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
  env.insert(QStringLiteral("BTD_EXPECT_SCALE"), QStringLiteral("2"));
  // The laptop screen at twice the scale: as many pixels again each way, the same room in the windows'
  // own units.
  env.insert(
      QStringLiteral("QT_QPA_PLATFORM"),
      QString::fromStdString("offscreen:configfile=" + testing::TestSourcePath("ui/fixtures/screen-2732x1536.json")));
  run.setProcessEnvironment(env);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(
      QCoreApplication::applicationFilePath(),
      {QStringLiteral("--gtest_filter=MainWindowFitTest.At1024x640AndAtTheMinimumNothingOverlapsAndNothingIsCut")});
  ASSERT_TRUE(run.waitForFinished(60000));
  const QString output = QString::fromLocal8Bit(run.readAll());
  EXPECT_EQ(0, run.exitCode()) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

}  // namespace
}  // namespace btd
