// Starts the program as a user would, with a home folder of its own, and ends it like a logout does.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "fakes/ScratchFolder.h"
#include "fakes/TestPaths.h"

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

// The environment of a user whose home is homePath.
QProcessEnvironment HomeEnvironment(const QString& homePath) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), homePath);
  env.remove(QStringLiteral("XDG_CONFIG_HOME"));
  env.remove(QStringLiteral("XDG_DATA_HOME"));
  env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // A German user in Shanghai: the UI language and the display bias follow.
  env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Shanghai"));
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
  env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
  env.remove(QStringLiteral("LANGUAGE"));
  env.remove(QStringLiteral("LC_MESSAGES"));
  return env;
}

TEST(ProgramSmoke, StartsWithAFreshHomeAndEndsCleanlyOnSigterm) {
  btd::testing::ScratchFolder home;
  ASSERT_TRUE(home.ok());
  QString homePath = QString::fromStdString(home.path().string());
  const QProcessEnvironment env = HomeEnvironment(homePath);
  // A copy in a folder of its own: the program needs nothing of the build or the source tree.
  ASSERT_TRUE(QDir(homePath).mkpath(QStringLiteral("bin")));
  const QString copy = QDir(homePath).filePath(QStringLiteral("bin/brenko-trail-desk"));
  ASSERT_TRUE(QFile::copy(QString::fromStdString(btd::testing::ProgramPath()), copy));
  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.setWorkingDirectory(homePath);
  program.start(copy, QStringList());
  ASSERT_TRUE(program.waitForStarted(10000));

  // The data root and the settings appear during start-up, before the main dialog runs.
  QString documents = QDir(homePath).filePath(QStringLiteral("Documents"));
  QString hive = QDir(homePath).filePath(QStringLiteral(".config/brenko-trail-desk/registry.reg"));
  auto settings = [&] {
    QFile file(hive);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  };
  // Each is written in its own step of start-up; a slow machine (or a sanitizer build) sees them one by one.
  EXPECT_TRUE(WaitFor([&] { return settings().contains(QStringLiteral("\"DisplayLanguage\"=\"1031\"")); }, 30000))
      << settings().toStdString();
  EXPECT_TRUE(WaitFor([&] { return settings().contains(QStringLiteral("\"TimeZoneBias\"=\"-480\"")); }, 30000))
      << settings().toStdString();
  EXPECT_TRUE(WaitFor([&] { return QFileInfo(documents).isDir(); }, 30000));
  EXPECT_EQ(QProcess::Running, program.state());
  // The start-up project "NewPrj" is open in a working copy of the run.
  QDir working(QDir(documents).filePath(QStringLiteral("ActiveProject")));
  EXPECT_TRUE(WaitFor(
      [&] {
        QStringList copies =
            working.entryList(QStringList{QStringLiteral("NewPrj*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        return copies.size() == 1 && QFileInfo(working.filePath(copies[0] + QStringLiteral("/hvuser.poi"))).isFile();
      },
      30000));

  program.terminate();
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(QProcess::NormalExit, program.exitStatus());
  EXPECT_EQ(0, program.exitCode());
  // Nothing of the run's working area is left behind.
  QDir active(QDir(documents).filePath(QStringLiteral("ActiveProject")));
  EXPECT_TRUE(!active.exists() || active.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

// Under a file size limit (ulimit -f) that its first write of the settings already passes, the
// program lives on: the write fails as on a full disk, with the system's reason, and leaves no
// temporary file beside the settings, and a SIGTERM ends it normally. The limit is set for the
// program alone, with SIGXFSZ at its default, as a shell's ulimit leaves it.
TEST(ProgramSmoke, AFileSizeLimitIsAFailedWriteNotTheEnd) {
  btd::testing::ScratchFolder home;
  ASSERT_TRUE(home.ok());
  const QString homePath = QString::fromStdString(home.path().string());
  QProcessEnvironment env = HomeEnvironment(homePath);
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));  // the system's reason as this test has it
  env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  QProcess program;
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(homePath);
  program.setChildProcessModifier([] {
    ::signal(SIGXFSZ, SIG_DFL);
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 64;  // less than the settings file's first contents
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  program.start(QString::fromStdString(btd::testing::ProgramPath()), QStringList());
  ASSERT_TRUE(program.waitForStarted(10000));
  QByteArray errors;
  // The line the program writes once the failed write has returned to it.
  const QByteArray notStored("could not store the setting");
  EXPECT_TRUE(WaitFor(
      [&] {
        program.waitForReadyRead(20);
        errors += program.readAllStandardError();
        return errors.contains(notStored) || program.state() != QProcess::Running;
      },
      30000));
  const bool running = program.state() == QProcess::Running;
  EXPECT_TRUE(running) << "exit status " << program.exitStatus() << ", code " << program.exitCode();
  EXPECT_TRUE(errors.contains("settings file") && errors.contains(std::strerror(EFBIG))) << errors.toStdString();
  const QDir settings(QDir(homePath).filePath(QStringLiteral(".config/brenko-trail-desk")));
  EXPECT_EQ(QStringList(), settings.entryList(QStringList{QStringLiteral(".*.tmp-*")}, QDir::Files | QDir::Hidden));
  if (running) {
    // It waits in the message of the working copy it could not make; a SIGTERM still ends it as Exit.
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(QProcess::NormalExit, program.exitStatus());
    EXPECT_EQ(0, program.exitCode());
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(30000);
    }
  }
}

}  // namespace
