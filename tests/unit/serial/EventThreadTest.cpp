// The event thread against the recording fake: the order of a pass's events, the close
// handshake from every side, failed waits, the handle kept away from the thread once closed,
// error reports brought to the main thread, and a handler's exception.
#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "SerialFixture.h"
#include "platform/MainThread.h"

namespace kup::test {

using namespace ::kup::serial;
namespace {

using namespace platform;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class EventThreadTest : public SerialFixture {
 protected:
  // Every handler adds a line to the log; handlers run on the main thread only.
  void LogEvents(TSerial& serial) {
    serial.OnSignalChange = [this](TSerial*, eModemInSignal signal, bool state) {
      log.push_back("Signal " + std::to_string(signal) + " " + std::to_string(state));
    };
    serial.OnTxEmpty = [this](TSerial*) { log.push_back("TxEmpty"); };
    serial.OnBreak = [this](TSerial*) { log.push_back("Break"); };
    serial.OnRing = [this](TSerial*) { log.push_back("Ring"); };
    serial.OnRxData = [this](TSerial*) { log.push_back("RxData"); };
    serial.OnMessage = [this](TSerial*, std::string text) { log.push_back("Message " + text); };
  }

  void AwaitThreadWaiting() {
    ASSERT_TRUE(ProcessUntil([&] { return comm.WaitingForEvents(); }));
  }

  // Pushes one mask and serves the main thread until the thread is back in its next wait,
  // so that every event of that pass has run.
  void RunPass(std::uint32_t mask) {
    const int waits = comm.Count("WaitCommEvent");
    comm.PushEvents(mask);
    ASSERT_TRUE(ProcessUntil([&] { return comm.Count("WaitCommEvent") == waits + 1 && comm.WaitingForEvents(); }));
  }

  // Waits, without serving the main thread, until count calls have been posted to it.
  bool AwaitPosted(int count) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (mainThread.posted < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  std::string H() const { return std::to_string(comm.LastHandle()); }

  std::vector<std::string> log;
};

TEST_F(EventThreadTest, TheEventsOfOnePassComeInTheTableOrderWithAStatusReadForEachSignal) {
  struct Case {
    const char* name;
    std::uint32_t mask;
    std::uint32_t modemStatus;
    std::vector<std::string> events;
    int statusReads;
  };
  const Case cases[] = {
      {"rx, tx empty and cts", EV_RXCHAR | EV_TXEMPTY | EV_CTS, MS_CTS_ON, {"Signal 0 1", "TxEmpty", "RxData"}, 1},
      {"cts and dsr read the status twice", EV_CTS | EV_DSR, MS_DSR_ON, {"Signal 0 0", "Signal 1 1"}, 2},
      {"all seven bits",
       TSerial::EventMask,
       MS_CTS_ON | MS_RLSD_ON,
       {"Signal 0 1", "Signal 1 0", "Signal 2 1", "TxEmpty", "Break", "Ring", "RxData"},
       3},
      {"ring before break in the mask, break first in the pass", EV_RING | EV_BREAK, 0, {"Break", "Ring"}, 0},
      {"bits outside the mask raise nothing", EV_RXFLAG | EV_ERR, MS_CTS_ON, {}, 0},
      // Not compared with the state of the case before: raised again with the same state.
      {"rlsd again with the same state", EV_RLSD, MS_RLSD_ON, {"Signal 2 1"}, 1},
  };
  TSerial serial(comm);
  LogEvents(serial);
  serial.SetActive(true);
  AwaitThreadWaiting();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    comm.SetModemStatus(c.modemStatus);
    const int reads = comm.Count("GetCommModemStatus");
    RunPass(c.mask);
    EXPECT_THAT(log, ElementsAreArray(c.events));
    EXPECT_EQ(comm.Count("GetCommModemStatus") - reads, c.statusReads);
  }
}

TEST_F(EventThreadTest, EventsAreRaisedWithoutHandlersAndRxMessageWithoutOnMessageReadsNothing) {
  TSerial serial(comm);
  serial.SetActive(true);
  AwaitThreadWaiting();
  const int posted = mainThread.posted;
  RunPass(EV_CTS | EV_TXEMPTY | EV_RXCHAR);
  EXPECT_EQ(mainThread.posted - posted, 3);  // a call per event, assigned or not

  serial.SetRxEventMode(rxMessage);
  comm.Feed(
      "\x02"
      "A\x03");
  RunPass(EV_RXCHAR);
  EXPECT_EQ(comm.Count("ReadFile"), 0);
  std::uint8_t byte = 0;
  EXPECT_EQ(serial.ReadByte(byte), 1);  // still queued for the application
  EXPECT_EQ(byte, 0x02);
}

TEST_F(EventThreadTest, AClosedPortIsLeftWithinOnePauseEveryTime) {
  comm.SetRealPauses(true);
  TSerial serial(comm);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    serial.SetActive(true);
    AwaitThreadWaiting();
    const int pauses = comm.Count("Sleep(75)");
    serial.SetActive(false);
    EXPECT_LE(comm.Count("Sleep(75)") - pauses, 1);
    EXPECT_FALSE(comm.WaitingForEvents());
  }
  EXPECT_EQ(comm.Count("CloseHandle"), 10);
}

TEST_F(EventThreadTest, AThreadThatLeavesPromptlySparesTheCloseItsPauses) {
  // Once the mask is cleared the thread is back at the top of its loop within microseconds;
  // the close waits for just that instead of sleeping a whole pause first. A loaded machine
  // may cost a pause now and then, never one a close.
  comm.SetRealPauses(true);
  TSerial serial(comm);
  constexpr int Rounds = 20;
  for (int round = 0; round < Rounds; ++round) {
    serial.SetActive(true);
    AwaitThreadWaiting();
    serial.SetActive(false);
    EXPECT_FALSE(comm.WaitingForEvents());
  }
  EXPECT_LT(comm.Count("Sleep(75)"), Rounds / 2);
  EXPECT_EQ(comm.Count("CloseHandle"), Rounds);
}

TEST_F(EventThreadTest, ACloseInsideAHandlerTakesTheBoundedWaitClosesTheHandleAndTheRestOfThePassFollows) {
  TSerial serial(comm);
  LogEvents(serial);
  serial.OnTxEmpty = [&](TSerial* sender) {
    log.push_back("TxEmpty");
    sender->SetActive(false);
  };
  serial.SetActive(true);
  AwaitThreadWaiting();
  const std::string h = H();
  comm.SetModemStatus(MS_CTS_ON);
  comm.PushEvents(EV_CTS | EV_TXEMPTY | EV_BREAK);
  // The thread stays at work on its pass, the close waits it out and closes all the same.
  ASSERT_TRUE(ProcessUntil([&] { return log.size() == 3; }));
  EXPECT_THAT(log, ElementsAre("Signal 0 1", "TxEmpty", "Break"));
  EXPECT_EQ(comm.Count("Sleep(75)"), 100);
  EXPECT_EQ(comm.Count("CloseHandle(" + h + ")"), 1);
  EXPECT_FALSE(serial.Active());
  EXPECT_THAT(comm.CallsAfterClose(h), IsEmpty());

  // Back at the top of its loop the thread answers the next close at once.
  comm.SetRealPauses(true);
  serial.SetActive(true);
  AwaitThreadWaiting();
  const int pauses = comm.Count("Sleep(75)");
  serial.SetActive(false);
  EXPECT_LE(comm.Count("Sleep(75)") - pauses, 1);
}

TEST_F(EventThreadTest, ACallThatWaitsForTheMainThreadIsServedByTheClose) {
  comm.SetRealPauses(true);
  TSerial serial(comm);
  LogEvents(serial);
  serial.SetActive(true);
  AwaitThreadWaiting();
  const int posted = mainThread.posted;
  comm.PushEvents(EV_TXEMPTY | EV_RING);
  ASSERT_TRUE(AwaitPosted(posted + 1));  // the thread now blocks in its call
  serial.SetActive(false);
  // Both calls ran inside the close, on this thread, and the close did not wait them out.
  EXPECT_THAT(log, ElementsAre("TxEmpty", "Ring"));
  EXPECT_LE(comm.Count("Sleep(75)"), 2);
  EXPECT_EQ(comm.Count("CloseHandle"), 1);
  mainThread.ProcessMessages();  // the posted copies of the served calls do nothing
  EXPECT_THAT(log, ElementsAre("TxEmpty", "Ring"));
}

TEST_F(EventThreadTest, EachFailedWaitOnTheOpenPortIsOneReportWithItsOwnCodeAndNoEvent) {
  TSerial serial(comm);
  LogEvents(serial);
  int onError = 0;
  serial.SetNotifyErrors(neEvent);
  serial.OnError = [&](TSerial* sender) {
    EXPECT_TRUE(IsMainThread());
    log.push_back("Error " + std::to_string(sender->ErrorCode()));
    ++onError;
  };
  comm.Fail("WaitCommEvent", 31);
  comm.Fail("WaitCommEvent", 32);
  comm.Fail("WaitCommEvent", 33);
  comm.PushEvents(EV_TXEMPTY);  // taken by the first wait that succeeds
  serial.SetActive(true);
  ASSERT_TRUE(ProcessUntil([&] { return log.size() == 4; }));
  EXPECT_THAT(log, ElementsAre("Error 31", "Error 32", "Error 33", "TxEmpty"));
  EXPECT_EQ(serial.ErrorCode(), 33);
  AwaitThreadWaiting();
  EXPECT_EQ(onError, 3);
}

TEST_F(EventThreadTest, TheSameWaitFailureOverAndOverIsReportedOncePerOpen) {
  TSerial serial(comm);
  serial.SetNotifyErrors(neEvent);
  int onError = 0;
  serial.OnError = [&](TSerial*) { ++onError; };
  comm.Fail("WaitCommEvent", 50, 5);  // a line that supports no modem events
  serial.SetActive(true);
  ASSERT_TRUE(ProcessUntil([&] { return comm.Count("WaitCommEvent") >= 6; }));
  ProcessUntil([&] { return comm.WaitingForEvents(); });
  EXPECT_EQ(onError, 1);
  EXPECT_EQ(serial.ErrorCode(), 50);
  // A new open is a new line: its failure is reported again.
  serial.SetActive(false);
  comm.Fail("WaitCommEvent", 50, 2);
  serial.SetActive(true);
  ASSERT_TRUE(ProcessUntil([&] { return onError == 2; }));
}

TEST_F(EventThreadTest, AThreadPausingAfterTheSameFailedWaitAgainLeavesAtTheClose) {
  comm.SetRealPauses(true);
  TSerial serial(comm);
  serial.SetNotifyErrors(neNone);
  comm.Fail("WaitCommEvent", 50, 1000);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const int waits = comm.Count("WaitCommEvent");
    serial.SetActive(true);
    // The first failure of this open is reported; the second is the same again, and the
    // thread pauses after it.
    ASSERT_TRUE(ProcessUntil([&] { return comm.Count("WaitCommEvent") >= waits + 2; }));
    const int pauses = comm.Count("Sleep(75)");
    serial.SetActive(false);
    EXPECT_LE(comm.Count("Sleep(75)") - pauses, 1);
  }
}

TEST_F(EventThreadTest, AWaitEndedByTheCloseReportsNothingAndRaisesNothing) {
  struct Case {
    const char* name;
    bool stuck;  // the wait ignores the cleared mask and ends only with the handle
    int pauses;
  };
  for (const Case c : {Case{"mask cleared", false, 1}, Case{"handle closed", true, 100}}) {
    SCOPED_TRACE(c.name);
    FakeComm fake;
    fake.SetRealPauses(!c.stuck);
    {
      TSerial serial(fake);
      LogEvents(serial);
      serial.SetNotifyErrors(neEvent);
      serial.OnError = [&](TSerial*) { log.push_back("Error"); };
      serial.SetActive(true);
      ASSERT_TRUE(ProcessUntil([&] { return fake.WaitingForEvents(); }));
      fake.SetStuck(c.stuck);
      serial.SetActive(false);
      EXPECT_LE(fake.Count("Sleep(75)"), c.pauses);
      // Let the thread come back from its wait and find the port closed.
      ASSERT_TRUE(ProcessUntil([&] { return !fake.WaitingForEvents(); }));
      mainThread.ProcessMessages();
      EXPECT_EQ(serial.ErrorCode(), 0);
    }
    mainThread.ProcessMessages();
    EXPECT_THAT(log, IsEmpty());
  }
}

// Holds a failed wait until the test lets it go, so that the port can be opened again
// while the thread still has the old handle's failure in hand.
class HoldingComm : public FakeComm {
 public:
  bool WaitCommEvent(Handle h, std::uint32_t& mask) override {
    const bool ok = FakeComm::WaitCommEvent(h, mask);
    if (!ok && holdFailures) {
      std::unique_lock<std::mutex> guard(gateLock);
      held = true;
      gate.notify_all();
      gate.wait(guard, [&] { return released; });
    }
    return ok;
  }
  void Release() {
    std::lock_guard<std::mutex> guard(gateLock);
    released = true;
    gate.notify_all();
  }
  bool Held() {
    std::lock_guard<std::mutex> guard(gateLock);
    return held;
  }

  std::atomic<bool> holdFailures{false};

 private:
  std::mutex gateLock;
  std::condition_variable gate;
  bool held = false;
  bool released = false;
};

TEST_F(EventThreadTest, AWaitThatFailedWithItsClosedHandleIsNotReportedAgainstThePortOpenedSince) {
  HoldingComm fake;
  TSerial serial(fake);
  serial.SetActive(true);
  ASSERT_TRUE(ProcessUntil([&] { return fake.WaitingForEvents(); }));
  fake.holdFailures = true;
  fake.SetStuck(true);
  serial.SetActive(false);  // runs out its pauses; closing the handle fails the wait
  ASSERT_TRUE(ProcessUntil([&] { return fake.Held(); }));
  fake.SetStuck(false);
  fake.holdFailures = false;
  serial.SetActive(true);
  const std::string h2 = std::to_string(fake.LastHandle());
  fake.Release();
  ASSERT_TRUE(ProcessUntil([&] { return fake.Count("WaitCommEvent(" + h2 + ")") > 0 && fake.WaitingForEvents(); }));
  mainThread.ProcessMessages();
  EXPECT_THAT(mainThread.dialogs, IsEmpty());
  EXPECT_EQ(serial.ErrorCode(), 0);
}

// Slows the settings down on request, so that the idle thread looks at the port while a
// re-open has set the open flag but not yet the event mask.
class SlowSettingsComm : public FakeComm {
 public:
  bool SetCommState(Handle h, const Dcb& dcb) override {
    if (slow) std::this_thread::sleep_for(250ms);
    return FakeComm::SetCommState(h, dcb);
  }
  std::atomic<bool> slow{false};
};

TEST_F(EventThreadTest, OnAReopenTheThreadWaitsOnlyOnceTheEventMaskIsSet) {
  SlowSettingsComm fake;
  TSerial serial(fake);
  serial.SetActive(true);
  ASSERT_TRUE(ProcessUntil([&] { return fake.WaitingForEvents(); }));
  serial.SetActive(false);
  fake.slow = true;
  serial.SetActive(true);
  const std::string h = std::to_string(fake.LastHandle());
  ASSERT_TRUE(ProcessUntil([&] { return fake.WaitingForEvents(); }));
  const std::vector<std::string> calls = fake.Calls();
  const auto masked = std::find(calls.begin(), calls.end(), "SetCommMask(" + h + ",381)");
  const auto waited = std::find(calls.begin(), calls.end(), "WaitCommEvent(" + h + ")");
  ASSERT_NE(waited, calls.end());
  EXPECT_LT(masked, waited);
  EXPECT_EQ(fake.Count("WaitCommEvent(" + h + ")"), 1);
  EXPECT_THAT(mainThread.dialogs, IsEmpty());
}

TEST_F(EventThreadTest, APortWhoseMaskWasRefusedIsNotWaitedOn) {
  TSerial serial(comm);
  comm.Fail("SetCommMask", 14);
  serial.SetActive(true);
  EXPECT_TRUE(serial.Active());
  // The idle thread looks at the port every 100 ms: give it a few looks.
  const auto end = std::chrono::steady_clock::now() + 350ms;
  while (std::chrono::steady_clock::now() < end) {
    mainThread.ProcessMessages();
    mainThread.WaitForMessages(5ms);
  }
  EXPECT_EQ(comm.Count("WaitCommEvent"), 0);
  EXPECT_THAT(mainThread.dialogs, ElementsAre("system text 14"));
  // The next open sets the mask and the thread waits again.
  serial.SetActive(true);
  AwaitThreadWaiting();
}

TEST_F(EventThreadTest, AHandlerThatClosesThePortKeepsTheRestOfThePassOffTheClosedHandle) {
  struct Case {
    const char* name;
    std::uint32_t mask;
    eOpModes mode;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      // The DSR read after the close fails: its event carries the line as inactive.
      {"status read after the close", EV_CTS | EV_DSR, rxNormal, {"Signal 0 1", "Signal 1 0"}},
      {"drain after the close",
       EV_RXCHAR,
       rxMessage,
       {"Message \x02"
        "A\x03"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeComm fake;
    log.clear();
    TSerial serial(fake);
    LogEvents(serial);
    serial.SetRxEventMode(c.mode);
    serial.OnSignalChange = [&](TSerial* sender, eModemInSignal signal, bool state) {
      log.push_back("Signal " + std::to_string(signal) + " " + std::to_string(state));
      if (signal == msCTS) sender->SetActive(false);
    };
    serial.OnMessage = [&](TSerial* sender, std::string text) {
      log.push_back("Message " + text);
      sender->SetActive(false);
    };
    fake.SetModemStatus(MS_CTS_ON | MS_DSR_ON);
    fake.Feed(
        "\x02"
        "A\x03\x02"
        "B\x03");
    serial.SetActive(true);
    ASSERT_TRUE(ProcessUntil([&] { return fake.WaitingForEvents(); }));
    const std::string h = std::to_string(fake.LastHandle());
    fake.PushEvents(c.mask);
    ASSERT_TRUE(ProcessUntil([&] { return log.size() == c.events.size(); }));
    // The pass is over once the thread finds the port closed; a reopen shows it.
    serial.SetActive(true);
    ASSERT_TRUE(ProcessUntil([&] { return fake.WaitingForEvents(); }));
    EXPECT_THAT(log, ElementsAreArray(c.events));
    EXPECT_THAT(comm.CallsAfterClose(h), IsEmpty());
  }
}

TEST_F(EventThreadTest, AFailedReadInTheDrainIsReportedOnTheMainThread) {
  TSerial serial(comm);
  serial.SetRxEventMode(rxMessage);
  serial.SetNotifyErrors(neEvent);
  std::vector<std::string> seen;
  serial.OnMessage = [&](TSerial*, std::string text) { seen.push_back(text); };
  serial.OnError = [&](TSerial* sender) {
    EXPECT_TRUE(IsMainThread());
    seen.push_back("Error " + std::to_string(sender->ErrorCode()));
  };
  serial.SetActive(true);
  AwaitThreadWaiting();
  comm.Feed(
      "\x02"
      "A\x03\x02"
      "B\x03");
  comm.Fail("ReadFile", 5);  // the first read of the drain; the drain ends there
  RunPass(EV_RXCHAR);
  EXPECT_THAT(seen, ElementsAre("Error 5"));
  RunPass(EV_RXCHAR);  // the next pass reads on
  EXPECT_THAT(seen, ElementsAre("Error 5",
                                "\x02"
                                "A\x03",
                                "\x02"
                                "B\x03"));
}

TEST_F(EventThreadTest, DestroyingTheComponentGivesUpACallTheMainThreadHasNotStarted) {
  auto serial = std::make_unique<TSerial>(comm);
  bool ringRan = false;
  serial->OnTxEmpty = [&](TSerial* sender) {
    log.push_back("TxEmpty");
    sender->SetActive(false);  // runs out the close wait: the thread is in this call
  };
  serial->OnRing = [&](TSerial*) { ringRan = true; };
  serial->SetActive(true);
  AwaitThreadWaiting();
  const int posted = mainThread.posted;
  comm.PushEvents(EV_TXEMPTY | EV_RING);
  ASSERT_TRUE(ProcessUntil([&] { return !log.empty(); }));
  ASSERT_TRUE(AwaitPosted(posted + 2));  // the ring call now waits for the main thread
  serial.reset();                        // must neither hang nor leave the call to run later
  mainThread.ProcessMessages();
  EXPECT_FALSE(ringRan);
}

TEST(EventThreadDeathTest, AnExceptionFromAHandlerEndsTheProcessWithItsMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        FakeMainThread mainThread;
        FakeComm comm;
        TSerial serial(comm);
        serial.OnTxEmpty = [](TSerial*) { throw std::runtime_error("Handler failed"); };
        serial.SetActive(true);
        comm.PushEvents(EV_TXEMPTY);
        for (;;) {
          mainThread.ProcessMessages();
          mainThread.WaitForMessages(5ms);
        }
      },
      ::testing::ExitedWithCode(1), "Handler failed\\.");
}

}  // namespace
}  // namespace kup::test
