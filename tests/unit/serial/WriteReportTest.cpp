// A failed write is reported once the transfer is over: the report's handler, the error
// dialog's own loop and the event thread may all use the port again meanwhile. A scenario
// that deadlocks would hang the suite, so each runs in a child process with a watchdog.
#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "FakeComm.h"
#include "FakeMainThread.h"
#include "serial/TSerial.h"

namespace kup::test {

using namespace ::kup::serial;
namespace {

using namespace platform;
using namespace std::chrono_literals;

// Runs scenario in a child process; it returns what went wrong, or nothing. A child still
// running after a generous bound has deadlocked: it says so and ends.
void ExpectFinishes(const std::function<std::string()>& scenario) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::thread([] {
          std::this_thread::sleep_for(30s);
          std::fputs("deadlocked: still running after 30 s\n", stderr);
          std::_Exit(2);
        }).detach();
        const std::string problem = scenario();
        std::fputs(problem.c_str(), stderr);
        std::_Exit(problem.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The modal error box: its loop serves the main thread's messages until it is closed.
class DialogLoopMainThread : public FakeMainThread {
 public:
  void ShowErrorDialog(const std::string& text) override {
    FakeMainThread::ShowErrorDialog(text);
    ProcessUntil(closeWhen);
  }
  std::function<bool()> closeWhen = [] { return true; };
};

bool AwaitPosted(FakeMainThread& mainThread, int count) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (mainThread.posted < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(WriteReportTest, AnErrorHandlerMayReadOrWriteThePort) {
  for (const bool writes : {false, true}) {
    SCOPED_TRACE(writes ? "SendString" : "ReadByte");
    ExpectFinishes([writes]() -> std::string {
      FakeMainThread mainThread;
      FakeComm comm;
      TSerial serial(comm);
      serial.SetNotifyErrors(neEvent);
      int read = -1;
      serial.OnError = [&](TSerial* sender) {
        std::uint8_t byte = 0;
        if (writes) {
          sender->SendString("AGAIN");
        } else {
          read = sender->ReadByte(byte);
        }
      };
      serial.SetActive(true);
      comm.Feed("\x59");
      comm.Fail("WriteFile", 5);
      serial.SendString("RECORD");
      if (writes && comm.Written() != "AGAIN") return "the handler's write did not go out: " + comm.Written();
      if (!writes && read != 1) return "the handler read " + std::to_string(read) + " bytes";
      return "";
    });
  }
}

TEST(WriteReportTest, TheErrorDialogsLoopMayServeAnEventWhoseHandlerReads) {
  ExpectFinishes([]() -> std::string {
    DialogLoopMainThread mainThread;
    FakeComm comm;
    TSerial serial(comm);
    int read = -1;
    std::uint8_t byte = 0;
    serial.OnRxData = [&](TSerial* sender) { read = sender->ReadByte(byte); };
    serial.SetActive(true);
    if (!mainThread.ProcessUntil([&] { return comm.WaitingForEvents(); })) return "the thread never waited";
    // The thread's OnRxData call is posted, not yet served, as the write fails.
    const int posted = mainThread.posted;
    comm.Feed("\x59");
    comm.PushEvents(EV_RXCHAR);
    if (!AwaitPosted(mainThread, posted + 1)) return "no event was posted";
    mainThread.closeWhen = [&] { return read != -1; };
    comm.Fail("WriteFile", 5);
    serial.SendString("RECORD");
    if (read != 1 || byte != 0x59) return "the handler inside the dialog read " + std::to_string(read) + " bytes";
    if (mainThread.dialogs.size() != 1) return std::to_string(mainThread.dialogs.size()) + " dialogs";
    return "";
  });
}

// Holds the failing write until the event thread has begun its drain of the same pass, so
// that the drain waits for the write's transfer to end.
class DrainDuringWriteComm : public FakeComm {
 public:
  bool WriteFile(Handle h, const void* buffer, std::uint32_t count, std::uint32_t& transferred,
                 Overlapped& ov) override {
    if (drainFirst) {
      drainFirst = false;
      Feed(
          "\x02"
          "A\x03");
      PushEvents(EV_RXCHAR);
      const auto end = std::chrono::steady_clock::now() + 10s;
      while (WaitingForEvents() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(50ms);  // time for the thread to reach the transfer
    }
    return FakeComm::WriteFile(h, buffer, count, transferred, ov);
  }
  bool drainFirst = false;
};

TEST(WriteReportTest, AnErrorHandlerMayCloseThePortWhileTheThreadDrainsMessages) {
  ExpectFinishes([]() -> std::string {
    FakeMainThread mainThread;
    DrainDuringWriteComm comm;
    TSerial serial(comm);
    serial.SetRxEventMode(rxMessage);
    serial.OnMessage = [](TSerial*, std::string) {};
    serial.SetNotifyErrors(neEvent);
    serial.OnError = [](TSerial* sender) { sender->SetActive(false); };
    serial.SetActive(true);
    if (!mainThread.ProcessUntil([&] { return comm.WaitingForEvents(); })) return "the thread never waited";
    const std::string h = std::to_string(comm.LastHandle());
    comm.drainFirst = true;
    comm.Fail("WriteFile", 5);
    serial.SendString("RECORD");
    if (serial.Active()) return "the handler's close did not close";
    if (comm.Count("CloseHandle(" + h + ")") != 1) return "the handle was not closed once";
    return "";
  });
}

}  // namespace
}  // namespace kup::test
