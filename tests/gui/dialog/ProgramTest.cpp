// The program as a process: it ends with 0 when Exit is clicked, without a prompt.
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

TEST(ProgramTest, ExitEndsTheProgramWithZero) {
  QProcess kup;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The offscreen platform lets the program run without a display.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("KUP_DRIVE", "sleep:200;click:BtnExit");
  kup.setProcessEnvironment(env);
  kup.start(KUP_PROGRAM, {});
  ASSERT_TRUE(kup.waitForStarted(10000));
  ASSERT_TRUE(kup.waitForFinished(30000)) << "kup did not end";
  // The exit code means something only after a normal exit, so a crash is ruled out first.
  EXPECT_EQ(kup.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(kup.exitCode(), 0) << kup.readAllStandardError().toStdString();
}

TEST(ProgramTest, AbbruchInTheIdleStateDoesNotEndTheProgram) {
  QProcess kup;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("KUP_DRIVE", "sleep:100;click:BtnCancel");
  kup.setProcessEnvironment(env);
  kup.start(KUP_PROGRAM, {});
  ASSERT_TRUE(kup.waitForStarted(10000));
  // The wait runs well past the 100 ms in the script, which leaves the click time to take effect.
  EXPECT_FALSE(kup.waitForFinished(1500));  // still running: Abbruch only cancels
  // The script does not end this process, so the test kills it and waits before the QProcess is
  // destroyed.
  kup.kill();
  kup.waitForFinished(5000);
}

}  // namespace
