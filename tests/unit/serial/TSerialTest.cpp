// Opening and closing, the error report, transfers and break against the recording fake.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

#include "SerialFixture.h"

namespace kup::test {

using namespace ::kup::serial;
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Exercises an open port's whole life against the fake: opening, error reports, reads, writes,
// break and close. Tests script the fake first, so that a chosen call fails, stays pending or
// times out, then call the component and check its return values, its marks, the dialogs and the
// recorded calls. The component also runs an event thread that waits on the open port, so tests
// that depend on where that thread is call AwaitThreadWaiting before they close. Handles appear in
// the recorded text, and H gives the one from the latest open.
class TSerialTest : public SerialFixture {
 protected:
  // Still gives the last handle after a close, but a re-open replaces it. Tests that need the
  // earlier one save it first.
  std::string H() const { return std::to_string(comm.LastHandle()); }
  // Waits until the event thread sits in its wait on the open port.
  void AwaitThreadWaiting() {
    ASSERT_TRUE(ProcessUntil([&] { return comm.WaitingForEvents(); }));
  }
};

TEST_F(TSerialTest, CloseDropsDtrThenRtsAndClosesAfterTheThreadLeftItsWait) {
  comm.SetRealPauses(true);  // one pause is then time enough for the thread, however busy
  TSerial serial(comm);
  serial.SetActive(true);
  AwaitThreadWaiting();
  // Saved, like the cleared record below, before the close, so that the list holds the calls of
  // the close alone.
  const std::string h = H();
  comm.ClearCalls();
  serial.SetActive(false);
  EXPECT_FALSE(serial.Active());
  std::vector<std::string> calls = comm.MainCalls();
  // The thread may need one pause to notice; never more than one.
  std::erase(calls, "Sleep(75)");
  // Codes 6 and 4 clear DTR and RTS. Setting the mask to 0 makes a Win32 WaitCommEvent return, so
  // it has to come before CloseHandle for the thread to be out of its wait when the handle goes.
  EXPECT_THAT(
      calls, ElementsAre("PurgeComm(" + h + ",3)", "EscapeCommFunction(" + h + ",6)", "EscapeCommFunction(" + h + ",4)",
                         "SetCommMask(" + h + ",0)", "CloseHandle(" + h + ")"));
  EXPECT_LE(comm.Count("Sleep(75)"), 1);
  comm.ClearCalls();
  serial.SetActive(false);  // closing a closed port does nothing
  EXPECT_THAT(comm.Calls(), IsEmpty());
}

// The close waits for the thread, but not forever: 100 pauses of 75 ms bound it at 7.5 seconds.
// After that the handle is closed and the component counts as inactive all the same.
TEST_F(TSerialTest, CloseWaitEndsAfterAHundredPausesWhenTheThreadNeverAnswers) {
  TSerial serial(comm);
  serial.SetActive(true);
  AwaitThreadWaiting();
  comm.SetStuck(true);  // the wait ignores the cleared mask
  serial.SetActive(false);
  EXPECT_EQ(comm.Count("Sleep(75)"), 100);
  EXPECT_EQ(comm.Count("CloseHandle"), 1);  // closed all the same, which ends the stuck wait
  EXPECT_FALSE(serial.Active());
}

// Only a failing CreateFileA stops an open outright. No later step runs, the thread starts no
// wait, and a close afterwards finds nothing to do.
TEST_F(TSerialTest, AFailedOpenIsOneReportAndLeavesTheThreadSuspended) {
  TSerial serial(comm);
  comm.Fail("CreateFileA", 2);
  serial.SetActive(true);
  EXPECT_FALSE(serial.Active());
  EXPECT_THAT(mainThread.dialogs, ElementsAre("system text 2"));
  EXPECT_EQ(serial.ErrorCode(), 2);
  EXPECT_EQ(comm.Count("SetupComm"), 0);
  EXPECT_EQ(comm.Count("WaitCommEvent"), 0);
  comm.ClearCalls();
  serial.SetActive(false);
  EXPECT_THAT(comm.Calls(), IsEmpty());
}

// With a handle in hand, a failing step is reported and the next one still runs. Each failure
// overwrites the error code, so the last, 14, is what remains.
TEST_F(TSerialTest, LaterFailuresOfAnOpenAreReportedInOrderAndThePortStaysOpen) {
  TSerial serial(comm);
  comm.Fail("SetupComm", 11);
  comm.Fail("SetCommState", 12);
  comm.Fail("SetCommTimeouts", 13);
  comm.Fail("SetCommMask", 14);
  serial.SetActive(true);
  EXPECT_TRUE(serial.Active());
  EXPECT_THAT(mainThread.dialogs, ElementsAre("system text 11", "system text 12", "system text 13", "system text 14"));
  EXPECT_EQ(serial.ErrorCode(), 14);
}

// The handler runs in the middle of SetActive(true), so the open has to notice after each report
// that its port is gone. Going on would use a closed handle or start the thread on it.
TEST_F(TSerialTest, AnErrorHandlerThatClosesThePortDuringTheOpenEndsTheOpen) {
  for (const char* step : {"SetupComm", "SetCommState", "SetCommTimeouts", "SetCommMask"}) {
    SCOPED_TRACE(step);
    // Declared before the component so that it is destroyed after it: the component's destructor
    // still calls the fake. A new one for each step also starts the counts at zero.
    FakeComm fake;
    TSerial serial(fake);
    serial.SetNotifyErrors(neEvent);
    int reports = 0;
    serial.OnError = [&](TSerial* sender) {
      ++reports;
      sender->SetActive(false);
    };
    fake.Fail(step, 5);
    serial.SetActive(true);
    const std::string h = std::to_string(fake.LastHandle());
    EXPECT_FALSE(serial.Active());
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(fake.Count("CloseHandle(" + h + ")"), 1);
    EXPECT_THAT(fake.CallsAfterClose(h), IsEmpty());
    EXPECT_EQ(fake.Count("WaitCommEvent"), 0);
  }
}

// The first open fails at SetCommState, and the handler opens again before that call has returned.
// The inner open runs to its end on a second handle; the outer one then has to stop, although the
// component is active.
TEST_F(TSerialTest, AnErrorHandlerThatOpensThePortAnewDuringTheOpenLeavesOneCompleteOpen) {
  TSerial serial(comm);
  serial.SetNotifyErrors(neEvent);
  std::string first;
  serial.OnError = [&](TSerial* sender) {
    // Taken inside the handler, where the latest handle is still that of the interrupted open.
    first = H();
    sender->SetActive(true);
  };
  // A scripted failure is used up by one call, so the inner open passes this step and the handler
  // is not entered again.
  comm.Fail("SetCommState", 5);
  serial.SetActive(true);
  const std::string second = H();
  // The checks below tell the two opens apart by their handles and would mean nothing if these
  // were equal.
  ASSERT_NE(second, first);
  EXPECT_TRUE(serial.Active());
  EXPECT_THAT(comm.CallsAfterClose(first), IsEmpty());
  // The open that was interrupted does not go on with the handle of the new one.
  EXPECT_EQ(comm.Count("SetCommTimeouts(" + second + ")"), 1);
  EXPECT_EQ(comm.Count("EscapeCommFunction(" + second + ",5)"), 1);
  EXPECT_EQ(comm.Count("SetCommMask(" + second + ",381)"), 1);
}

TEST_F(TSerialTest, EveryStepOfTheCloseRunsWhenEarlierOnesFail) {
  TSerial serial(comm);
  serial.SetActive(true);
  AwaitThreadWaiting();
  // The first and the last system call of the close fail. Both are reported, the mask is still
  // cleared in between, and the component ends up inactive.
  comm.Fail("PurgeComm", 21);
  comm.Fail("CloseHandle", 23);
  serial.SetActive(false);
  EXPECT_THAT(mainThread.dialogs, ElementsAre("system text 21", "system text 23"));
  EXPECT_EQ(comm.Count("SetCommMask(" + H() + ",0)"), 1);
  EXPECT_FALSE(serial.Active());
}

// The mode decides only who is told. The error code is stored in all four cases, even with neNone
// or with no handler set.
TEST_F(TSerialTest, NotifyErrorsChoosesDialogEventOrNothing) {
  struct Case {
    eNotifyErr mode;
    bool handler;
    std::size_t dialogs;
    int events;
  };
  const Case cases[] = {{neDialog, true, 1, 0}, {neEvent, true, 0, 1}, {neEvent, false, 0, 0}, {neNone, true, 0, 0}};
  for (const Case& c : cases) {
    // The dialog list belongs to the fixture and outlives each case, unlike the component.
    mainThread.dialogs.clear();
    TSerial serial(comm);
    serial.SetNotifyErrors(c.mode);
    int events = 0;
    // A value no case produces, so a handler that never ran cannot pass for one that saw code 5.
    std::int32_t seenCode = -1;
    if (c.handler) {
      serial.OnError = [&](TSerial* sender) {
        ++events;
        seenCode = sender->ErrorCode();
      };
    }
    comm.Fail("CreateFileA", 5);
    serial.SetActive(true);
    EXPECT_EQ(serial.ErrorCode(), 5) << c.mode;
    EXPECT_EQ(mainThread.dialogs.size(), c.dialogs) << c.mode;
    EXPECT_EQ(events, c.events) << c.mode;
    if (c.events) {
      EXPECT_EQ(seenCode, 5);  // the handler reads the stored code
    }
  }
}

// The length is cut at 255 and at the first zero: 300 characters go out as 255, and "AB", zero,
// "CD" as 2. An empty string is still written, as a transfer of 0 bytes.
TEST_F(TSerialTest, SendStringWritesAtMost255CharactersUpToAZero) {
  TSerial serial(comm);
  serial.SetActive(true);
  const std::string record(139, 'A');
  serial.SendString(record);
  serial.SendString(std::string(300, 'B'));
  // The explicit length of 5 keeps the zero and what follows it in the string; without it, the
  // component would never see them.
  serial.SendString(std::string("AB\0CD", 5));
  serial.SendString("");
  EXPECT_EQ(comm.Count("WriteFile(" + H() + ",139)"), 1);
  EXPECT_EQ(comm.Count("WriteFile(" + H() + ",255)"), 1);
  EXPECT_EQ(comm.Count("WriteFile(" + H() + ",2)"), 1);
  EXPECT_EQ(comm.Count("WriteFile(" + H() + ",0)"), 1);
  EXPECT_EQ(comm.Written(), record + std::string(255, 'B') + "AB");
  EXPECT_THAT(mainThread.dialogs, IsEmpty());
}

TEST_F(TSerialTest, AWriteInProgressIsAwaitedAndOneThatTimesOutIsCancelledAndReported) {
  TSerial serial(comm);
  serial.SetActive(true);
  // Makes the next WriteFile report that it is in progress, so the component has to wait on its
  // transfer event, for up to 1000 ms.
  comm.ScriptPending("WriteFile");
  serial.SendString("OK");  // completes within the wait
  EXPECT_EQ(comm.Count("WaitForSingleObject(1,1000)"), 1);
  EXPECT_THAT(mainThread.dialogs, IsEmpty());

  comm.ScriptPending("WriteFile");
  // The wait gives up, so the write is cancelled before SendString returns. The report carries
  // 997, the Win32 code for an operation still in progress.
  comm.ScriptWait(platform::WAIT_TIMEOUT);
  serial.SendString("LATE");
  EXPECT_EQ(comm.Count("CancelIo"), 1);  // the call's buffer is not read afterwards
  EXPECT_THAT(mainThread.dialogs, ElementsAre("system text 997"));
}

TEST_F(TSerialTest, AWriteRefusedAtOnceIsReportedWithoutWaiting) {
  TSerial serial(comm);
  serial.SetActive(true);
  comm.Fail("WriteFile", 5);
  serial.SendString("X");
  EXPECT_THAT(mainThread.dialogs, ElementsAre("system text 5"));
  // A refused write leaves nothing in progress, so no event would ever end a wait for it.
  EXPECT_EQ(comm.Count("WaitForSingleObject"), 0);
}

// Covers the ways a write of 139 bytes can fall short, each with a single report. An error code
// from the system is passed on as it is; a short count comes with no error, so the component
// reports 1460, the Win32 time-out code.
TEST_F(TSerialTest, AWriteThatDidNotGoOutWholeIsOneReportAndMarksTheWriteFailed) {
  struct Case {
    const char* name;
    // A function rather than fixed values, because each case runs its script twice: once for the
    // mark that the next write clears and once for the mark that a new open clears.
    std::function<void(FakeComm&)> script;
    std::string report;
  };
  const Case cases[] = {
      {"refused at once", [](FakeComm& c) { c.Fail("WriteFile", 5); }, "system text 5"},
      {"short at once", [](FakeComm& c) { c.ScriptShortWrite(100); }, "system text 1460"},
      {"in progress, then ended with an error",
       [](FakeComm& c) {
         // The write goes into progress and the wait succeeds; the failure shows only when the
         // result is fetched.
         c.ScriptPending("WriteFile");
         c.Fail("GetOverlappedResult", 31);
       },
       "system text 31"},
      {"in progress, then short",
       [](FakeComm& c) {
         c.ScriptPending("WriteFile");
         // The result is fetched without an error, yet says that 0 of the 139 bytes went out.
         c.ScriptShortWrite(0);
       },
       "system text 1460"},
      {"in progress past the wait",
       [](FakeComm& c) {
         c.ScriptPending("WriteFile");
         c.ScriptWait(platform::WAIT_TIMEOUT);
       },
       "system text 997"},
  };
  const std::string record(139, 'A');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeComm fake;
    mainThread.dialogs.clear();
    TSerial serial(fake);
    serial.SetActive(true);
    c.script(fake);
    serial.SendString(record);
    EXPECT_TRUE(serial.WriteFailed());
    EXPECT_THAT(mainThread.dialogs, ElementsAre(c.report));
    // The next write that goes out whole clears the mark, and so does a new open.
    serial.SendString("OK");
    EXPECT_FALSE(serial.WriteFailed());
    c.script(fake);
    serial.SendString(record);
    // The port is open already, so this re-opens it.
    serial.SetActive(true);
    EXPECT_FALSE(serial.WriteFailed());
    // One for each of the two failed writes. Neither the good write nor the re-open adds a report.
    EXPECT_EQ(mainThread.dialogs.size(), 2u);
  }
}

TEST_F(TSerialTest, AWriteThatWentOutWholeLeavesNoMark) {
  TSerial serial(comm);
  serial.SetActive(true);
  serial.SendString("AT ONCE");
  EXPECT_FALSE(serial.WriteFailed());
  comm.ScriptPending("WriteFile");
  serial.SendString("LATER");
  EXPECT_FALSE(serial.WriteFailed());
  EXPECT_EQ(comm.Count("GetOverlappedResult"), 1);  // the outcome of the one that went pending
  EXPECT_THAT(mainThread.dialogs, IsEmpty());
}

TEST_F(TSerialTest, ReadByteReturnsAtOnceWithWhatHasArrived) {
  TSerial serial(comm);
  serial.SetActive(true);
  // A value that is not among the bytes fed below, so an untouched variable can be told from a
  // delivered byte.
  std::uint8_t byte = 0xAA;
  EXPECT_EQ(serial.ReadByte(byte), 0);
  EXPECT_EQ(byte, 0xAA);  // left alone without a byte
  // Both bytes arrive together, but each call takes one, in order of arrival, and returns how many
  // it took.
  comm.Feed("\x20\x51");
  EXPECT_EQ(serial.ReadByte(byte), 1);
  EXPECT_EQ(byte, 0x20);
  EXPECT_EQ(serial.ReadByte(byte), 1);
  EXPECT_EQ(byte, 0x51);
  EXPECT_EQ(serial.ReadByte(byte), 0);
  EXPECT_THAT(mainThread.dialogs, IsEmpty());
  EXPECT_FALSE(serial.ReadFailed());
}

TEST_F(TSerialTest, ARefusedReadIsReportedOnceAndMarksTheLineFailedUntilTheNextOpen) {
  TSerial serial(comm);
  serial.SetActive(true);
  comm.Fail("ReadFile", 5);
  std::uint8_t byte = 0;
  // A failed read returns 0 just like an empty line. ReadFailed is what lets a caller tell them
  // apart.
  EXPECT_EQ(serial.ReadByte(byte), 0);
  EXPECT_TRUE(serial.ReadFailed());
  EXPECT_THAT(mainThread.dialogs, ElementsAre("system text 5"));
  // The mark outlasts the failed call and is gone after the next open.
  serial.SetActive(false);
  serial.SetActive(true);
  EXPECT_FALSE(serial.ReadFailed());
}

// The read has already gone into progress when one of the two calls that follow it fails. The
// error reported is that call's own code, and the caller's byte keeps its value.
TEST_F(TSerialTest, AReadInProgressThatEndsWithAFailureIsOneReportAndMarksTheLineFailed) {
  struct Case {
    const char* name;
    const char* failing;  // the call that fails after the read went into progress
    std::uint32_t code;
  };
  const Case cases[] = {
      {"the wait for it failed", "WaitForSingleObject", 6},
      {"it ended with an error (a hang-up)", "GetOverlappedResult", 109},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeComm fake;
    mainThread.dialogs.clear();
    TSerial serial(fake);
    serial.SetActive(true);
    fake.ScriptPending("ReadFile");
    fake.Fail(c.failing, c.code);
    std::uint8_t byte = 7;
    EXPECT_EQ(serial.ReadByte(byte), 0);
    EXPECT_EQ(byte, 7);
    EXPECT_TRUE(serial.ReadFailed());
    EXPECT_THAT(mainThread.dialogs, ElementsAre("system text " + std::to_string(c.code)));
  }
}

// Unlike a write, a read that is not done after its 100 ms is left running, and the next call
// takes up the wait again. Two calls therefore make two waits but only one ReadFile, and
// ReadWaited tells the caller that the time was spent waiting.
TEST_F(TSerialTest, AReadInProgressThatTimesOutStaysInProgressAndReportsNothing) {
  TSerial serial(comm);
  serial.SetActive(true);
  comm.ClearCalls();
  comm.ScriptPending("ReadFile");
  comm.ScriptWait(platform::WAIT_TIMEOUT);
  comm.ScriptWait(platform::WAIT_TIMEOUT);
  std::uint8_t byte = 7;
  EXPECT_EQ(serial.ReadByte(byte), 0);
  EXPECT_TRUE(serial.ReadWaited());
  EXPECT_EQ(serial.ReadByte(byte), 0);
  EXPECT_TRUE(serial.ReadWaited());
  EXPECT_EQ(byte, 7);
  EXPECT_EQ(comm.Count("ReadFile"), 1);  // the second call waits for the same read
  EXPECT_EQ(comm.Count("WaitForSingleObject(1,100)"), 2);
  EXPECT_EQ(comm.Count("CancelIo"), 0);
  // A reset after the wait gave up would lose a byte that completed the read just then.
  EXPECT_EQ(comm.Count("ResetEvent"), 0);
  EXPECT_THAT(mainThread.dialogs, IsEmpty());
  EXPECT_FALSE(serial.ReadFailed());
}

// The first call leaves a read in progress, the byte arrives between the calls, and the second
// call collects it without a new ReadFile. The third starts a read of its own, which makes two in
// all.
TEST_F(TSerialTest, AByteThatCompletesAReadInProgressIsDeliveredOnce) {
  TSerial serial(comm);
  serial.SetActive(true);
  comm.ClearCalls();
  comm.ScriptPending("ReadFile");
  comm.ScriptWait(platform::WAIT_TIMEOUT);
  std::uint8_t byte = 0;
  EXPECT_EQ(serial.ReadByte(byte), 0);
  comm.CompletePendingRead('\x59');
  EXPECT_EQ(serial.ReadByte(byte), 1);
  EXPECT_EQ(byte, 0x59);
  EXPECT_FALSE(serial.ReadWaited());
  // The next read starts afresh and finds nothing: the byte came once.
  byte = 0;
  EXPECT_EQ(serial.ReadByte(byte), 0);
  EXPECT_EQ(byte, 0);
  EXPECT_FALSE(serial.ReadWaited());  // completed at once: the caller still owes its pause
  EXPECT_EQ(comm.Count("ReadFile"), 2);
}

// A read in progress holds on to the component's buffer and event, so it must be cancelled while
// the handle is still valid. The re-open afterwards shows that neither the old read nor its byte
// carries over.
TEST_F(TSerialTest, AReadInProgressIsCancelledBeforeTheCloseAndNothingOfItOutlivesThePort) {
  TSerial serial(comm);
  serial.SetActive(true);
  const std::string first = H();
  comm.ScriptPending("ReadFile");
  comm.ScriptWait(platform::WAIT_TIMEOUT);
  std::uint8_t byte = 0;
  EXPECT_EQ(serial.ReadByte(byte), 0);
  comm.ScriptByteAtCancel('\x59');  // came as the port went: the close discards the input
  comm.ClearCalls();
  serial.SetActive(false);
  const std::vector<std::string> calls = comm.Calls();
  const auto cancel = std::find(calls.begin(), calls.end(), "CancelIo(" + first + ")");
  const auto close = std::find(calls.begin(), calls.end(), "CloseHandle(" + first + ")");
  // Both calls must be found before their positions are compared: a missing one gives the end
  // position, which could make the order look right.
  ASSERT_NE(cancel, calls.end());
  ASSERT_NE(close, calls.end());
  EXPECT_LT(cancel - calls.begin(), close - calls.begin());

  serial.SetActive(true);
  comm.ClearCalls();
  EXPECT_EQ(serial.ReadByte(byte), 0);
  // The byte that arrived during the cancel, 0x59, is not handed out on the new port.
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(comm.Count("ReadFile(" + H() + ",1)"), 1);  // a read of its own on the new port
  EXPECT_THAT(comm.CallsAfterClose(first), IsEmpty());
}

// The port is opened and closed first, so the component has had a handle that it might wrongly go
// on using.
TEST_F(TSerialTest, TransfersAndBreakOnAClosedPortTouchNoHandle) {
  TSerial serial(comm);
  serial.SetActive(true);
  serial.SetActive(false);
  comm.ClearCalls();
  std::uint8_t byte = 1;
  // Input is waiting in the fake, so the 0 returned below comes from the closed port and not from
  // an empty line.
  comm.Feed("x");
  EXPECT_EQ(serial.ReadByte(byte), 0);
  serial.SendString("hello");
  serial.SetBreak(true);
  EXPECT_EQ(serial.RxWaiting(), 0);
  EXPECT_EQ(serial.TxWaiting(), 0);
  EXPECT_THAT(comm.Calls(), IsEmpty());
  // The break state is still recorded: asserting it again after the next open changes nothing.
  serial.SetActive(true);
  comm.ClearCalls();
  serial.SetBreak(true);
  EXPECT_EQ(comm.Count("SetCommBreak"), 0);
  // Clearing differs from the recorded state and so reaches the system, which confirms that the
  // break set on the closed port was remembered.
  serial.SetBreak(false);
  EXPECT_EQ(comm.Count("ClearCommBreak"), 1);
}

TEST_F(TSerialTest, SetBreakCallsTheSystemOnlyOnAChange) {
  TSerial serial(comm);
  serial.SetActive(true);
  comm.ClearCalls();
  // Four calls with two real changes among them, so exactly two system calls are expected.
  serial.SetBreak(false);  // already clear
  serial.SetBreak(true);
  serial.SetBreak(true);
  serial.SetBreak(false);
  EXPECT_THAT(comm.MainCalls(), ElementsAre("SetCommBreak(" + H() + ")", "ClearCommBreak(" + H() + ")"));
}

TEST_F(TSerialTest, QueueCountsComeFromClearCommError) {
  TSerial serial(comm);
  serial.SetActive(true);
  comm.queueIn = 12;
  comm.queueOut = 34;
  EXPECT_EQ(serial.RxWaiting(), 12);
  EXPECT_EQ(serial.TxWaiting(), 34);
  comm.Fail("ClearCommError", 31);
  // The count returned is ignored; only the report of the failed call matters here.
  serial.RxWaiting();
  EXPECT_THAT(mainThread.dialogs, ElementsAre("system text 31"));
}

TEST_F(TSerialTest, DestroyingAnOpenComponentClosesItsPortFirst) {
  // Declared outside the block so that the handle text is still there once the component is gone.
  std::string h;
  {
    TSerial serial(comm);
    serial.SetActive(true);
    AwaitThreadWaiting();
    h = H();
    comm.ClearCalls();
  }
  // The same sequence as an explicit close, followed by the two event objects. They go last
  // because transfers on the port use them.
  std::vector<std::string> calls = comm.MainCalls();
  std::erase(calls, "Sleep(75)");
  EXPECT_THAT(
      calls, ElementsAre("PurgeComm(" + h + ",3)", "EscapeCommFunction(" + h + ",6)", "EscapeCommFunction(" + h + ",4)",
                         "SetCommMask(" + h + ",0)", "CloseHandle(" + h + ")", "CloseEvent(1)", "CloseEvent(1)"));
}

TEST_F(TSerialTest, AFailedWaitOnTheOpenPortIsReportedOnTheMainThread) {
  TSerial serial(comm);
  // Scripted before the open because the thread begins its wait as soon as the open lets it run.
  comm.Fail("WaitCommEvent", 995);
  serial.SetActive(true);
  // The failure happens on the event thread, so its dialog appears only once the main thread's
  // messages are served.
  ASSERT_TRUE(ProcessUntil([&] { return !mainThread.dialogs.empty(); }));
  EXPECT_THAT(mainThread.dialogs, ElementsAre("system text 995"));
  EXPECT_EQ(serial.ErrorCode(), 995);
}

// None of the components waits for its thread to settle, so destruction has to work wherever the
// thread happens to be, even if the port was never opened.
TEST_F(TSerialTest, DestructionWithoutOpenAndRightAfterOpenOrClose) {
  { TSerial neverOpened(comm); }
  {
    TSerial justOpened(comm);
    justOpened.SetActive(true);
  }
  {
    TSerial justClosed(comm);
    justClosed.SetActive(true);
    justClosed.SetActive(false);
  }
  // One close comes from the destructor of the second component and one from the explicit close of
  // the third, whose destructor must not close again. The first never had a handle.
  EXPECT_EQ(comm.Count("CloseHandle"), 2);
  EXPECT_EQ(comm.Count("CloseEvent"), 6);  // two a component
}

}  // namespace
}  // namespace kup::test
