// The reminder to plug the logger in, before a download: a short title that a window manager shows
// whole, and the long "connecting" text in the box itself, in every UI language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "device/job/gpsCmdObj.h"
#include "fakes/ScopedHook.h"
#include "fakes/ShippedFiles.h"
#include "platform/UiText.h"
#include "ui/GridTestUtil.h"
#include "ui/common/QtText.h"
#include "ui/common/UiLanguage.h"
#include "ui/common/UiPrompter.h"
#include "ui/common/UiStrings.h"

namespace btd {
namespace {

using testing::N;

class ConnectPromptTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(15, UiResourceManager::Get().LoadFolder(testing::ShippedStringsFolder())); }
  void TearDown() override {
    UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
    UiResourceManager::Get().Clear();
  }
};

TEST_F(ConnectPromptTest, ShortTitleAndTheConnectingTextInTheBox) {
  testing::ScopedHook loader(SetUiTextLoader, [](unsigned id) { return LoadUiString(id); });
  for (const UiLanguage& lang : UiLanguages()) {
    SCOPED_TRACE(lang.englishName);
    UiResourceManager::Get().SetDesiredLanguage(lang.langId);
    const MessageBoxRequest reminder = ConnectReminderBox(nullptr);
    const std::u16string connecting = LoadUiString(125);
    EXPECT_FALSE(reminder.caption.empty());
    EXPECT_NE(connecting, reminder.caption);
    EXPECT_LT(reminder.caption.size(), connecting.size());
    EXPECT_EQ(connecting + u"\n" + LoadUiString(168), reminder.text);
  }
  UiResourceManager::Get().SetDesiredLanguage(kLangEnglishUs);
  const MessageBoxRequest reminder = ConnectReminderBox(nullptr);
  EXPECT_EQ("Connect the logger", N(reminder.caption));
  EXPECT_EQ("Connecting to GPS module...\nPlease connect the data logger.", N(reminder.text));
}

// As Qt shows it: the short title on the window, both lines in the box.
TEST_F(ConnectPromptTest, TheBoxShowsTheTitleAndBothLines) {
  testing::ScopedHook loader(SetUiTextLoader, [](unsigned id) { return LoadUiString(id); });
  UiResourceManager::Get().SetDesiredLanguage(1031);
  MessageBoxRequest reminder = ConnectReminderBox(nullptr);
  reminder.timeoutSeconds = 0;
  QString title, text;
  QTimer::singleShot(100, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      text = box->text();
      box->accept();
    }
  });
  QtPrompter qt;
  qt.MessageBox(reminder);
  EXPECT_EQ(QStringLiteral("Logger anschließen"), title);
  EXPECT_EQ(QString::fromUtf8("Verbindung zum GPS-Modul wird hergestellt...\nBitte schließen Sie den Datenlogger an."),
            text);
}

}  // namespace
}  // namespace btd
