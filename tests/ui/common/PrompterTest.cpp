#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "fakes/ScopedHook.h"
#include "fakes/ScriptedPrompter.h"
#include "platform/Prompter.h"
#include "platform/UiYield.h"
#include "ui/common/UiPrompter.h"

namespace btd {
namespace {

TEST(Prompter, FilterTextSplitsIntoPairs) {
  auto pairs = SplitFileFilter(u"GPX File(*.gpx)|*.gpx|NMEA0183 File(*.nmea)|*.nmea|Both|*.gpx;*.nmea||ignored|x");
  ASSERT_EQ(3u, pairs.size());
  EXPECT_EQ(u"GPX File(*.gpx)", pairs[0].first);
  EXPECT_EQ(u"*.gpx", pairs[0].second);
  EXPECT_EQ(u"*.nmea", pairs[1].second);
  EXPECT_EQ(u"*.gpx;*.nmea", pairs[2].second);
  EXPECT_TRUE(SplitFileFilter(u"").empty());
  EXPECT_EQ(1u, SplitFileFilter(u"All|*.*").size());
}

TEST(Prompter, CautiousAnswers) {
  EXPECT_EQ(IDOK, CautiousAnswer(MB_OK | MB_ICONSTOP));
  EXPECT_EQ(IDCANCEL, CautiousAnswer(MB_OKCANCEL));
  EXPECT_EQ(IDNO, CautiousAnswer(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(IDCANCEL, CautiousAnswer(MB_YESNOCANCEL));
  EXPECT_EQ(IDCANCEL, CautiousAnswer(MB_RETRYCANCEL));
  EXPECT_EQ(IDABORT, CautiousAnswer(MB_ABORTRETRYIGNORE));
}

TEST(Prompter, ScriptedAnswersReachEveryLayersCalls) {
  testing::ScriptedPrompter prompter;
  prompter.AnswerMessage(IDYES, u"Are you sure you want to clear all data?");
  prompter.AnswerFile({u"/tmp/a.gpx"}, 2);
  prompter.CancelFile();
  EXPECT_EQ(IDYES, ShowMessageBox(u"Are you sure you want to clear all data?", MB_YESNO));
  ASSERT_EQ(1u, prompter.messages.size());
  EXPECT_EQ(u"Brenko Trail Desk", prompter.messages[0].caption);
  EXPECT_EQ(static_cast<unsigned>(MB_YESNO), prompter.messages[0].style);
  FileDialogRequest request;
  request.save = true;
  request.filter = u"GPX File(*.gpx)|*.gpx||";
  FileDialogResult result;
  ASSERT_TRUE(GetPrompter().FileDialog(request, &result));
  EXPECT_EQ(std::vector<std::u16string>{u"/tmp/a.gpx"}, result.paths);
  EXPECT_EQ(2, result.filterIndex);
  EXPECT_FALSE(GetPrompter().FileDialog(request, &result));
  EXPECT_EQ(2u, prompter.fileRequests.size());
}

// The Qt prompter maps styles to buttons and the clicked button back to the answer.
TEST(QtPrompter, MessageBoxButtonsAndAnswers) {
  struct Case {
    unsigned style;
    QMessageBox::StandardButton click;
    int answer;
  } cases[] = {
      {MB_YESNO | MB_ICONQUESTION, QMessageBox::No, IDNO},
      {MB_YESNO, QMessageBox::Yes, IDYES},
      {MB_OKCANCEL | MB_ICONINFORMATION, QMessageBox::Cancel, IDCANCEL},
      {MB_RETRYCANCEL, QMessageBox::Retry, IDRETRY},
      {MB_OK | MB_ICONSTOP, QMessageBox::Ok, IDOK},
  };
  QtPrompter prompter;
  for (const Case& c : cases) {
    QString caption;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(nullptr, box);
      caption = box->windowTitle();
      box->button(c.click)->click();
    });
    MessageBoxRequest request;
    request.text = u"text";
    request.style = c.style;
    EXPECT_EQ(c.answer, prompter.MessageBox(request));
    EXPECT_EQ(QStringLiteral("Brenko Trail Desk"), caption);
  }
}

// Enter presses the button that the style names as default, the first one when it names none or
// one the box lacks.
TEST(QtPrompter, EnterPressesTheStylesDefaultButton) {
  struct Case {
    unsigned style;
    int answer;
  } cases[] = {
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},
      {MB_OK | MB_DEFBUTTON2, IDOK},
  };
  QtPrompter prompter;
  for (const Case& c : cases) {
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(nullptr, box);
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Return);
    });
    MessageBoxRequest request;
    request.text = u"Erase?";
    request.style = c.style;
    EXPECT_EQ(c.answer, prompter.MessageBox(request)) << std::hex << c.style;
    EXPECT_EQ(c.answer, testing::EnterAnswer(c.style)) << std::hex << c.style;
  }
}

// A box with a check box and a countdown: the default button shows the seconds left and the box closes
// as if it was pressed; the check box's state comes back.
TEST(QtPrompter, CountdownClosesTheBoxWithItsDefaultButtonAndReportsTheCheckBox) {
  QtPrompter prompter;
  QStringList buttonTexts;  // each text the default button shows, once
  bool hadCheckBox = false;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      return;
    }
    if (QCheckBox* check = box->checkBox(); check && !check->isChecked()) {
      hadCheckBox = check->text() == QStringLiteral("Don't show again");
      check->setChecked(true);
    }
    const QString text = box->button(QMessageBox::Ok)->text().remove(QLatin1Char('&'));
    if (buttonTexts.isEmpty() || buttonTexts.back() != text) {
      buttonTexts << text;
    }
  });
  watch.start();
  QElapsedTimer shown;
  shown.start();
  bool checked = false;
  MessageBoxRequest request;
  request.text = u"Please connect the data logger.";
  request.style = MB_OKCANCEL | MB_ICONINFORMATION;
  request.checkText = u"Don't show again";
  request.checked = &checked;
  request.timeoutSeconds = 2;
  EXPECT_EQ(IDOK, prompter.MessageBox(request));
  watch.stop();
  EXPECT_TRUE(hadCheckBox);
  EXPECT_TRUE(checked);
  // The box closed by counting down, not at once. A busy machine may stall the 20 ms watch past the
  // first second, so "OK = 2" may go unseen; whatever was seen counts down and ends at "OK = 1".
  EXPECT_GE(shown.elapsed(), 1900);
  ASSERT_FALSE(buttonTexts.isEmpty());
  EXPECT_EQ(QStringLiteral("OK = 1"), buttonTexts.back());
  EXPECT_LE(buttonTexts.size(), 2);
  if (buttonTexts.size() == 2) {
    EXPECT_EQ(QStringLiteral("OK = 2"), buttonTexts.front());
  }

  // Without a time-out nothing counts and an unticked box says so.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(QStringLiteral("Cancel"), box->button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')));
    box->button(QMessageBox::Cancel)->click();
  });
  request.timeoutSeconds = 0;
  checked = true;
  EXPECT_EQ(IDCANCEL, prompter.MessageBox(request));
  EXPECT_FALSE(checked);
}

TEST(UiYield, HookRunsWhenInstalled) {
  int calls = 0;
  testing::ScopedHook old(SetUiYieldHook, [&] { ++calls; });
  UiYield();
  UiYield();
  EXPECT_EQ(2, calls);
}

}  // namespace
}  // namespace btd
