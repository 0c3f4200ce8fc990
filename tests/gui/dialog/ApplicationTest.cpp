// The application object: its title, the default display of exceptions, the end of the
// program, and the main-thread services on Qt.
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <atomic>
#include <ctime>
#include <thread>

#include "GuiSupport.h"
#include "platform/Abort.h"
#include "platform/MainThread.h"
#include "serial/ESerialException.h"
#include "ui/qt/ApplicationTitle.h"

namespace kup::ui::test {

using namespace ::kup::serial;
namespace {

// Only the part after the last slash or backslash counts, and it ends at its first dot, so
// "KUpdate.tar.gz" gives "KUpdate" and ".hidden" gives nothing. The first character is then kept
// and the rest put in lower case: "KUP" becomes "Kup", while "kup" stays "kup".
TEST(ApplicationTitleTest, NameWithoutDirectoryAndExtensionCapitalisedOnlyAtTheStart) {
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"KUP.EXE", "Kup"},
      {"kup", "kup"},
      {"/usr/local/bin/kup", "kup"},
      {"C:\\Programme\\KUP\\KUP.EXE", "Kup"},
      {"/opt/v1.41/KUpdate.tar.gz", "Kupdate"},  // a dot in the directory does not count
      {"/tmp/.hidden", ""},
      {"", ""},
      {"Ä-TOOL", "Ä-tool"},
  };
  for (const auto& c : cases) {
    // Decoded as UTF-8 so that the two bytes of "Ä" count as one first character; the path is
    // printed on failure to tell which row broke.
    EXPECT_EQ(ApplicationTitle(QString::fromUtf8(c.path)).toStdString(), c.title) << c.path;
  }
}

TEST(ApplicationTest, TheTitleComesFromTheProgramFile) {
  App();
  EXPECT_EQ(KupApplication::Title(), "gui_dialog_tests");  // the first character stays as it is
}

TEST(ApplicationTest, AnExceptionIsShownWithAFullStopUnderTheTitle) {
  App();
  BoxWatcher boxes;
  KupApplication::ShowException(ESerialException("Hardware antwortet nicht !"));
  ASSERT_EQ(boxes.Seen().size(), 1u);
  const BoxSeen& box = boxes.Seen().front();
  // The full stop is added even though the message already ends in an exclamation mark.
  EXPECT_EQ(box.text, "Hardware antwortet nicht !.");
  EXPECT_EQ(box.title, KupApplication::Title());
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QStringList{"OK"});
}

TEST(ApplicationTest, TheSilentAbortShowsNothing) {
  App();
  BoxWatcher boxes;
  KupApplication::ShowException(platform::EAbort());
  // Gives a box opened through a queued event time to appear; without the pause the check could
  // pass too early.
  QTest::qWait(50);
  EXPECT_TRUE(boxes.Seen().empty());
}

// An object whose event handler fails, the way a handler of the dialog might.
struct Failing : QObject {
  // Throws for the posted User event only. Everything else must reach QObject::event, which also
  // runs the queued lambda aimed at this object.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw ESerialException("Hardware antwortet falsch !");
    return QObject::event(e);
  }
};

TEST(ApplicationTest, AnExceptionLeavingAnEventHandlerIsShownAndTheLoopGoesOn) {
  App();
  BoxWatcher boxes;
  Failing failing;
  bool after = false;
  QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
  // Queued behind the User event for the same object, so it runs only if the loop survives the
  // exception.
  QMetaObject::invokeMethod(
      &failing, [&] { after = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(WaitFor([&] { return after; }));
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen().front().text, "Hardware antwortet falsch !.");
}

TEST(ApplicationTest, AQuitInsideAHandlerWaitsUntilTheHandlerHasReturned) {
  App();
  std::vector<std::string> steps;
  QTimer::singleShot(0, [&] {
    KupApplication::RequestQuit();
    bool later = false;
    // Posted after the quit request: it turns true only if nested processing still delivers events
    // while the quit is pending.
    QMetaObject::invokeMethod(
        qApp, [&] { later = true; }, Qt::QueuedConnection);
    // The nested processing goes on as usual, and the handler too.
    platform::MainThread().ProcessMessages();
    steps.push_back(later ? "processed" : "not processed");
    // Runs a nested event loop for 300 ms, time enough for a quit that acts too early to show.
    QTest::qWait(300);
    steps.push_back("handler done");
  });
  EXPECT_EQ(ExecWithin(10000), 0);
  EXPECT_EQ(steps, (std::vector<std::string>{"processed", "handler done"}));
}

TEST(ApplicationTest, AQuitDuringAMessageBoxEndsTheProgramAfterTheBox) {
  App();
  BoxWatcher boxes;
  bool quitSeenWhileBoxOpen = false;
  boxes.OnBox = [&](const BoxSeen&) {
    KupApplication::RequestQuit();
    QTest::qWait(100);  // the box stays open all the same
    quitSeenWhileBoxOpen = QApplication::activeModalWidget() != nullptr;
  };
  // Started from a timer so that the box opens inside the running loop, which the quit requested
  // from OnBox has to end.
  QTimer::singleShot(0, [] { KupApplication::ShowException(ESerialException("Hardware antwortet nicht !")); });
  EXPECT_EQ(ExecWithin(10000), 0);
  EXPECT_EQ(boxes.Seen().size(), 1u);
  EXPECT_TRUE(quitSeenWhileBoxOpen);
}

TEST(MainThreadTest, PostRunsCallsOnTheMainThreadInOrder) {
  App();
  std::vector<int> order;
  std::atomic<bool> wrongThread{false};
  const auto mainThread = std::this_thread::get_id();
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i) {
      platform::MainThread().Post([&, i] {
        if (std::this_thread::get_id() != mainThread) wrongThread = true;
        // i is captured by value, since the loop moves on before the call runs. The vector needs
        // no lock as long as the calls stay on the main thread.
        order.push_back(i);
      });
    }
  });
  // The main thread is blocked here while the calls queue up, so Post must return without waiting
  // for them to run.
  poster.join();
  ASSERT_TRUE(WaitFor([&] { return order.size() == 50; }));
  EXPECT_FALSE(wrongThread);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(MainThreadTest, SynchronizeFromAnotherThreadRunsOnTheMainThread) {
  App();
  std::atomic<bool> done{false};
  std::thread::id ranOn;
  std::thread worker([&] {
    platform::Synchronize([&] { ranOn = std::this_thread::get_id(); });
    done = true;
  });
  // Messages have to be processed before the join: joining first would block the very thread the
  // worker's call needs.
  ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainThreadTest, WaitForMessagesSleepsUntilTheBoundOrAPost) {
  App();
  using namespace std::chrono;
  // Clears events left over from earlier, which could end the timed wait early.
  QCoreApplication::processEvents();
  // Nothing arrives: the wait lasts about its bound, and idles meanwhile.
  const std::clock_t cpuBefore = std::clock();
  auto start = steady_clock::now();
  platform::MainThread().WaitForMessages(milliseconds(300));
  auto waited = duration_cast<milliseconds>(steady_clock::now() - start);
  const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
  EXPECT_GE(waited.count(), 250);
  EXPECT_LT(waited.count(), 5000);
  // Processor time, not elapsed time: polling in a busy loop for 300 ms would use about 300 ms and
  // fail.
  EXPECT_LT(cpuMs, 150.0);

  // A call posted from another thread ends it early.
  std::thread poster([] {
    // Lets the main thread enter its wait before the post arrives.
    std::this_thread::sleep_for(milliseconds(50));
    platform::MainThread().Post([] {});
  });
  start = steady_clock::now();
  platform::MainThread().WaitForMessages(milliseconds(5000));
  waited = duration_cast<milliseconds>(steady_clock::now() - start);
  poster.join();
  // Half the 5000 ms bound, so only a wait ended by the post passes, even on a slow machine.
  EXPECT_LT(waited.count(), 2500);
}

TEST(MainThreadTest, ProcessMessagesHandlesWhatIsPendingWithoutWaiting) {
  App();
  int calls = 0;
  for (int i = 0; i < 3; ++i) platform::MainThread().Post([&] { ++calls; });
  // One call has to run all three posts, not just the first.
  platform::MainThread().ProcessMessages();
  EXPECT_EQ(calls, 3);
  const auto start = std::chrono::steady_clock::now();
  platform::MainThread().ProcessMessages();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

// Unlike ShowException, this shows the text unchanged, with no full stop added, and under a fixed
// title instead of the program's.
TEST(MainThreadTest, TheErrorDialogIsTitledFehlerWithOneOkButton) {
  App();
  BoxWatcher boxes;
  platform::MainThread().ShowErrorDialog("No such file or directory");
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen().front().title, "Fehler");
  EXPECT_EQ(boxes.Seen().front().text, "No such file or directory");
  EXPECT_EQ(boxes.Seen().front().icon, QMessageBox::Critical);
  EXPECT_EQ(boxes.Seen().front().buttons, QStringList{"OK"});
}

}  // namespace
}  // namespace kup::ui::test
