// What only a real UART shows, on a pty with a model of the UART's driver: output that takes
// its time to leave the line, bytes with parity errors, modem lines that change, an adapter's
// low latency.
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "LineDcb.h"
#include "ModelUart.h"
#include "WaitingPort.h"

namespace kup::platform::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the port on a model that stands in for the UART's driver, while the bytes still go through
// the pty. A test tells the model what to do, makes the port's call and then reads the model's
// counters, so it checks how the port reached its result as well as the result. Waits go through
// StartWait, StillWaiting and Finished, which let the test act while WaitCommEvent is pending.
// SetUp puts the line at 9600 8N2 before each test.
Dcb DialogLine(std::uint32_t flags = dcb::fBinary, std::uint8_t parity = NOPARITY) {
  return MakeDcb(9600, flags, 8, parity, TWOSTOPBITS);
}

// Members are made before OpenPort::SetUp opens the port, so the port gets the model.
class CommPosixUart : public WaitingPort {
 protected:
  void SetUp() override {
    WaitingPort::SetUp();
    // A failure here keeps the test body from running on a line with unknown settings.
    ASSERT_TRUE(comm.SetCommState(handle, DialogLine())) << comm.FormatMessageA(comm.GetLastError());
  }

  ModelUart model;
  // Declared after model and therefore destroyed before it, so it does not outlast the model it
  // refers to.
  UseModel use{model};
  Overlapped ov;
};

TEST_F(CommPosixUart, AWriteEndsOnlyWhenItsBytesHaveLeftTheLine) {
  // A data record at 9600 baud: the UART holds it for the line time after write() took it.
  const std::string record(139, 'D');
  // Close to the real line time: with start bit, 8 data bits and 2 stop bits a byte takes 11 bits,
  // so 139 bytes are 1529 bits, about 159 ms at 9600 baud.
  model.HoldOutput(150ms, 139);
  std::uint32_t transferred = 0;
  const auto start = Clock::now();
  ASSERT_TRUE(comm.WriteFile(handle, record.data(), 139, transferred, ov)) << comm.FormatMessageA(comm.GetLastError());
  const auto end = Clock::now();
  EXPECT_EQ(transferred, 139u);
  EXPECT_GE(end - start, 150ms) << "the write returned while the line still held its bytes";
  EXPECT_EQ(model.Drains(), 1);
  EXPECT_TRUE(model.DrainedAfterTheQueueWasEmpty()) << "tcdrain, which has no bound, ran on a full queue";
  // The drain belongs to the write itself and is not left to run after its return.
  EXPECT_LE(model.DrainAt(), end);
  // Kept in the test report, so that a rise can be seen before it reaches the limit.
  RecordProperty("queue_looks", model.QueueLooks());
  EXPECT_LT(model.QueueLooks(), 20) << "the wait for the queue spins instead of sleeping a line time";
  EXPECT_EQ(pty.Receive(139), record);
}

TEST_F(CommPosixUart, AWriteWhoseBytesDoNotLeaveInTimeFailsAtItsBound) {
  struct Case {
    const char* what;
    CommTimeouts timeouts;
    // Has to be longer than bound, or the line would empty in time and the write would succeed.
    std::chrono::milliseconds hold;
    std::chrono::milliseconds bound;
  };
  const Case cases[] = {
      {"a bound of 300 ms", CommTimeouts{0xFFFFFFFF, 0, 0, 0, 300}, 3s, 300ms},
      {"a flow mode's 10 s: a write waits 1000 ms at most", CommTimeouts{0xFFFFFFFF, 0, 0, 0, 10000}, 5s, 1000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(comm.SetCommTimeouts(handle, c.timeouts));
    model.HoldOutput(c.hold, 11);
    std::uint32_t transferred = 0;
    const auto start = Clock::now();
    EXPECT_FALSE(comm.WriteFile(handle, ":00000001FF", 11, transferred, ov));
    const auto took = Clock::now() - start;
    EXPECT_EQ(comm.GetLastError(), std::uint32_t{ETIMEDOUT});
    EXPECT_EQ(comm.FormatMessageA(comm.GetLastError()), "Connection timed out");
    EXPECT_GE(took, c.bound - 20ms);
    EXPECT_LT(took, c.hold) << "the write waited for the line beyond its bound";
    EXPECT_EQ(model.Drains(), 0) << "tcdrain ran on a queue that never emptied";
    // The bytes had been handed over before the time-out, so a failed write does not mean that
    // nothing was sent. Receiving them also empties the pty for the next case.
    EXPECT_EQ(pty.Receive(11), ":00000001FF");
  }
}

TEST_F(CommPosixUart, WithTheParityCheckABadByteArrivesAsReceivedAndIsCounted) {
  ASSERT_TRUE(comm.SetCommState(handle, DialogLine(dcb::fBinary | dcb::fParity, EVENPARITY)));
  // What the kernel hands over for 0x51, 0x41 with a parity error, a real 0xFF, 0x59.
  model.ArriveMarked(std::string("\x51\xFF\x00\x41\xFF\xFF\x59", 7));
  std::string got;
  for (int read = 0; read < 4; ++read) {  // byte by byte, as the reply wait reads
    char byte = 0;
    std::uint32_t n = 0;
    // The second read meets FF 00 first. It must go on to the 41 behind the mark and not return
    // with a count of 0, which a caller would take for an empty queue.
    ASSERT_TRUE(comm.ReadFile(handle, &byte, 1, n, ov)) << comm.FormatMessageA(comm.GetLastError());
    EXPECT_EQ(n, 1u) << "read " << read << " found nothing while bytes were queued";
    got.append(&byte, n);
  }
  EXPECT_EQ(got, std::string("\x51\x41\xFF\x59", 4));

  std::uint32_t errors = 0;
  ComStat stat;
  ASSERT_TRUE(comm.ClearCommError(handle, errors, stat));
  // Exactly this one bit: the 41 is counted, the real FF is not.
  EXPECT_EQ(errors, CE_RXPARITY);
  ASSERT_TRUE(comm.ClearCommError(handle, errors, stat));
  EXPECT_EQ(errors, 0u) << "ClearCommError clears what it reported";

  // A break, read in one call with what follows.
  model.ArriveMarked(std::string("\xFF\x00\x00\x20", 4));
  char buffer[8] = {};
  std::uint32_t n = 0;
  ASSERT_TRUE(comm.ReadFile(handle, buffer, sizeof buffer, n, ov));
  EXPECT_EQ(std::string(buffer, n), std::string("\x00\x20", 2));
  ASSERT_TRUE(comm.ClearCommError(handle, errors, stat));
  EXPECT_EQ(errors, CE_BREAK);
}

TEST_F(CommPosixUart, AnIdleWaitSleepsUntilAModemLineChanges) {
  ASSERT_TRUE(comm.SetCommMask(handle, 0x17D));
  StartWait();
  ASSERT_TRUE(StillWaiting(100ms));
  // Counted only after the wait has settled, so that looks made while it starts are not charged to
  // the idle second.
  const int before = model.Samples();
  EXPECT_TRUE(StillWaiting(1000ms)) << "reported with nothing changed";
  const int wakeUps = model.Samples() - before;
  RecordProperty("idle_wake_ups_per_second", wakeUps);
  // Leaves room for a slow recheck, but not for polling: a look every 10 ms would give about 100.
  EXPECT_LE(wakeUps, 5) << "an idle wait looked at the modem lines " << wakeUps << " times in a second";

  model.Change(TIOCM_CTS);
  const WaitResult r = Finished();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.mask, EV_CTS);
  std::uint32_t status = 0;
  ASSERT_TRUE(comm.GetCommModemStatus(handle, status));
  // DSR and RLSD were not touched in this test, so they show the state the model started in.
  EXPECT_EQ(status, MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON);
}

TEST_F(CommPosixUart, EveryModemEventIsDelivered) {
  struct Case {
    const char* what;
    int line;      // 0: a break
    bool seen;     // false: the change falls between two TIOCMIWAITs
    bool counted;  // false: the driver changes the line without counting it
    std::uint32_t event;
  };
  const Case cases[] = {
      {"CTS", TIOCM_CTS, true, true, EV_CTS},
      {"DSR", TIOCM_DSR, true, true, EV_DSR},
      {"DCD", TIOCM_CD, true, true, EV_RLSD},
      {"RING", TIOCM_RNG, true, true, EV_RING},
      {"CTS unseen by TIOCMIWAIT", TIOCM_CTS, false, true, EV_CTS},
      {"DSR unseen by TIOCMIWAIT", TIOCM_DSR, false, true, EV_DSR},
      // QEMU's 16550 in loopback: the lines follow DTR and RTS, the counters stay.
      {"DSR changed uncounted", TIOCM_DSR, false, false, EV_DSR},
      {"CTS changed uncounted", TIOCM_CTS, false, false, EV_CTS},
      {"DCD changed uncounted", TIOCM_CD, false, false, EV_RLSD},
      {"a break, with its zero byte", 0, true, true, EV_BREAK | EV_RXCHAR},
  };
  ASSERT_TRUE(comm.SetCommMask(handle, 0x17D));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartWait();
    ASSERT_TRUE(StillWaiting(50ms));
    if (c.line == 0) {
      model.Break();
      pty.Send(std::string(1, '\0'));
    } else {
      model.Change(c.line, c.seen, c.counted);
    }
    const WaitResult r = Finished();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.mask, c.event);
    char buffer[8];
    std::uint32_t n = 0;
    while (comm.ReadFile(handle, buffer, sizeof buffer, n, ov) && n > 0) {
    }
  }

  // A change while no wait was pending is the next wait's, at once.
  model.Change(TIOCM_CTS, false);
  std::uint32_t mask = 0;
  ASSERT_TRUE(comm.WaitCommEvent(handle, mask));
  EXPECT_EQ(mask, EV_CTS);
}

TEST_F(CommPosixUart, ACloseEndsTheWaitAndTheModemWatch) {
  ASSERT_TRUE(comm.SetCommMask(handle, 0x17D));
  StartWait();
  ASSERT_TRUE(StillWaiting(100ms));
  // The close must be tested against a thread that really sleeps in the ioctl; without this check
  // it could come before the sleep begins.
  ASSERT_TRUE(Eventually([&] { return model.WaitsInside() == 1; })) << "nobody sleeps in TIOCMIWAIT";
  const auto start = Clock::now();
  ASSERT_TRUE(comm.CloseHandle(handle));
  // The test has closed the port itself, so the fixture must not keep the old handle.
  handle = InvalidHandle;
  EXPECT_LT(Clock::now() - start, 2s) << "the close hung on TIOCMIWAIT";
  const WaitResult r = Finished(2s);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, std::uint32_t{ECANCELED});
  EXPECT_EQ(model.WaitsInside(), 0);
  // The watch was woken by the close and did not leave because a line happened to change.
  EXPECT_GE(model.InterruptedWaits(), 1);
}

TEST_F(CommPosixUart, AnAdapterHasLowLatencyWhileOpenAndGetsItsOwnSettingBackAtClose) {
  EXPECT_TRUE(model.LowLatencyOn()) << "the open left the adapter's latency timer as it was";
  ASSERT_TRUE(comm.CloseHandle(handle));
  handle = InvalidHandle;
  EXPECT_FALSE(model.LowLatencyOn()) << "the close kept the adapter at low latency";
}

}  // namespace
}  // namespace kup::platform::test
