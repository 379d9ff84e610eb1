// Starts the program as a user would, with a home folder of its own, and ends it like a logout does.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include "fakes/ScratchFolder.h"

namespace {

bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) {
      return false;
    }
    QThread::msleep(20);
  }
  return true;
}

TEST(ProgramSmoke, StartsWithAFreshHomeAndEndsCleanlyOnSigterm) {
  btd::testing::ScratchFolder home;
  ASSERT_TRUE(home.ok());
  QString homePath = QString::fromStdString(home.path().string());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), homePath);
  env.remove(QStringLiteral("XDG_CONFIG_HOME"));
  env.remove(QStringLiteral("XDG_DATA_HOME"));
  env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(QStringLiteral(BTD_PROGRAM_PATH), QStringList());
  ASSERT_TRUE(program.waitForStarted(10000));

  // The data root appears during start-up, before the main dialog runs.
  QString documents = QDir(homePath).filePath(QStringLiteral("Documents"));
  EXPECT_TRUE(WaitFor([&] { return QFileInfo(documents).isDir(); }, 10000));
  QThread::msleep(300);
  EXPECT_EQ(QProcess::Running, program.state());

  program.terminate();
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(QProcess::NormalExit, program.exitStatus());
  EXPECT_EQ(0, program.exitCode());
}

}  // namespace
