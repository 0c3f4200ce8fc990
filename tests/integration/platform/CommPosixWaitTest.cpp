// WaitCommEvent: edge-like EV_RXCHAR, EV_TXEMPTY, ending a wait by mask, close and hang-up.
#include <time.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>

#include "WaitingPort.h"

namespace kup::platform::test {
namespace {

using namespace std::chrono_literals;

// Checks when WaitCommEvent returns and with which events. A wait that must stay pending is begun
// with StartWait and watched with StillWaiting, while the test's own thread sends bytes, changes
// the mask or closes the port. EV_RXCHAR stands for an arrival, not for unread bytes, so several
// tests depend on whether the queue was read or purged in between. ProcessCpuSeconds counts the
// time of all threads in the process, so a wait that spins in another thread shows up in it.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

class CommPosixWait : public WaitingPort {
 protected:
  // Reads do not block, so a count of 0 means that the queue is empty. A failed read also ends the
  // loop, and what came before it is returned.
  std::string ReadAll() {
    std::string got;
    char buffer[64];
    std::uint32_t n = 0;
    Overlapped ov;
    while (comm.ReadFile(handle, buffer, sizeof buffer, n, ov) && n > 0) {
      got.append(buffer, n);
    }
    return got;
  }
};

TEST_F(CommPosixWait, ReceivedCharactersAreReportedOncePerArrival) {
  // The mask comes before the wait, because a wait on an empty mask is refused.
  ASSERT_TRUE(comm.SetCommMask(handle, 0x17D));
  pty.Send("a");
  std::uint32_t mask = 0;
  ASSERT_TRUE(comm.WaitCommEvent(handle, mask));
  EXPECT_EQ(mask, EV_RXCHAR);

  // The byte stays unread: no second report, and the wait does not burn the CPU.
  StartWait();
  const double cpuBefore = ProcessCpuSeconds();
  const auto wallBefore = std::chrono::steady_clock::now();
  EXPECT_TRUE(StillWaiting(400ms)) << "reported again while the byte stays unread";
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  // For 400 ms of wall time the limit is 80 ms of CPU time; a spinning thread would use about 400.
  EXPECT_LT(cpu, 0.2 * wall) << "the wait spins";

  pty.Send("b");
  const WaitResult second = Finished();
  EXPECT_TRUE(second.ok);
  EXPECT_EQ(second.mask, EV_RXCHAR);
  // Both bytes are still there: reporting an arrival takes nothing out of the queue.
  EXPECT_EQ(ReadAll(), "ab");

  // All read: the next report needs a new byte.
  StartWait();
  EXPECT_TRUE(StillWaiting(200ms));
  pty.Send("c");
  EXPECT_EQ(Finished().mask, EV_RXCHAR);
}

TEST_F(CommPosixWait, BytesQueuedBeforeTheWaitAreReported) {
  pty.Send("early");
  ASSERT_TRUE(Eventually([&] { return InQueue() == 5; }));
  // All five bytes are in before the mask is set, so no later arrival can wake the wait.
  ASSERT_TRUE(comm.SetCommMask(handle, EV_RXCHAR));
  std::uint32_t mask = 0;
  ASSERT_TRUE(comm.WaitCommEvent(handle, mask));
  EXPECT_EQ(mask, EV_RXCHAR);
}

TEST_F(CommPosixWait, EveryArrivalAfterAReadEndsTheNextWait) {
  ASSERT_TRUE(comm.SetCommMask(handle, EV_RXCHAR));
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    StartWait();
    // Nothing orders this send against the start of the wait, so over the 50 rounds the byte may
    // come before the wait has begun or after.
    pty.Send("x");
    const WaitResult r = Finished();
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.mask, EV_RXCHAR);
    // Empties the queue, so in each round the count goes from 0 to 1 again. A port that remembers
    // an old count of 1 would miss the next byte.
    EXPECT_EQ(ReadAll(), "x");
  }
}

TEST_F(CommPosixWait, PurgedBytesDoNotHideTheNextArrival) {
  ASSERT_TRUE(comm.SetCommMask(handle, EV_RXCHAR));
  pty.Send("12345678");
  std::uint32_t mask = 0;
  ASSERT_TRUE(Eventually([&] { return InQueue() == 8; }));
  ASSERT_TRUE(comm.WaitCommEvent(handle, mask));
  // The last report was made with 8 bytes queued, and after the purge just 1 arrives. A wait that
  // compared 1 with the old 8 would see nothing new and sleep on.
  ASSERT_TRUE(comm.PurgeComm(handle, PURGE_RXCLEAR));
  pty.Send("9");
  StartWait();
  const WaitResult r = Finished();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.mask, EV_RXCHAR);
}

TEST_F(CommPosixWait, ClearingTheMaskFromAnotherThreadEndsThePendingWait) {
  ASSERT_TRUE(comm.SetCommMask(handle, 0x17D));
  StartWait();
  ASSERT_TRUE(StillWaiting(100ms));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(comm.SetCommMask(handle, 0));
  const WaitResult r = Finished(2s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the wait did not end promptly";
  EXPECT_TRUE(r.ok);
  // Ending a wait through the mask is a success without events, unlike a close, which fails it
  // with ECANCELED.
  EXPECT_EQ(r.mask, 0u);
}

TEST_F(CommPosixWait, AWaitOnAnEmptyMaskIsRefusedAtOnce) {
  // A close clears the mask and then waits for the event thread: a wait that the thread
  // begins just after the clearing must come back, not sit until the handle goes.
  ASSERT_TRUE(comm.SetCommMask(handle, 0));
  // With a byte queued, the wait would have something to report, yet the empty mask must still
  // refuse it.
  pty.Send("z");
  StartWait();
  const WaitResult r = Finished(2s);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, static_cast<std::uint32_t>(EINVAL));

  // Once a mask is set the port waits as usual, and the byte that came meanwhile counts.
  ASSERT_TRUE(comm.SetCommMask(handle, 0x17D));
  std::uint32_t mask = 0;
  ASSERT_TRUE(comm.WaitCommEvent(handle, mask));
  EXPECT_EQ(mask, EV_RXCHAR);
}

TEST_F(CommPosixWait, HangUpFailsThePendingWaitWithInputOutputError) {
  ASSERT_TRUE(comm.SetCommMask(handle, 0x17D));
  StartWait();
  ASSERT_TRUE(StillWaiting(100ms));
  // Closing the master hangs up the port's side of the pty.
  pty.CloseMaster();
  const WaitResult r = Finished();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, std::uint32_t{EIO});

  std::uint32_t mask = 0;
  EXPECT_FALSE(comm.WaitCommEvent(handle, mask)) << "a later wait fails at once too";
  EXPECT_EQ(comm.GetLastError(), std::uint32_t{EIO});
}

TEST_F(CommPosixWait, ClosingThePortEndsThePendingWaitAndReleasesTheDevice) {
  ASSERT_TRUE(comm.SetCommMask(handle, 0x17D));
  StartWait();
  ASSERT_TRUE(StillWaiting(100ms));
  ASSERT_TRUE(comm.CloseHandle(handle));
  // The old value is kept for the check below, while handle no longer names a port that is gone.
  const Handle closed = handle;
  handle = InvalidHandle;
  const WaitResult r = Finished(2s);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, std::uint32_t{ECANCELED});

  std::uint32_t mask = 0;
  // This has to come before the port is opened again: the system may give the same descriptor
  // number to the new port, and closed would then name a live one.
  EXPECT_FALSE(comm.WaitCommEvent(closed, mask));
  EXPECT_EQ(comm.GetLastError(), std::uint32_t{EBADF});
  handle = comm.CreateFileA(pty.SlavePath());
  EXPECT_NE(handle, InvalidHandle) << comm.FormatMessageA(comm.GetLastError());
}

TEST_F(CommPosixWait, TransmitQueueEmptyIsReportedOnceAfterAWrite) {
  ASSERT_TRUE(comm.SetCommMask(handle, 0x17D));
  StartWait();
  EXPECT_TRUE(StillWaiting(200ms)) << "reported before anything was written";

  std::uint32_t transferred = 0;
  Overlapped ov;
  // This write runs while the other thread waits on the same port, so a pending wait must not
  // block it.
  ASSERT_TRUE(comm.WriteFile(handle, "ping", 4, transferred, ov));
  const WaitResult r = Finished();
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.mask, EV_TXEMPTY);
  EXPECT_EQ(pty.Receive(4), "ping");

  // The event belongs to a write and not to the state of the queue; otherwise an idle port would
  // report it again and again.
  StartWait();
  EXPECT_TRUE(StillWaiting(200ms)) << "reported twice for one write";
}

TEST_F(CommPosixWait, OnlyEventsOfTheMaskAreReported) {
  ASSERT_TRUE(comm.SetCommMask(handle, EV_TXEMPTY));
  pty.Send("ignored");
  // Makes sure the bytes have arrived, so that the silence afterwards comes from the mask and not
  // from slow delivery.
  ASSERT_TRUE(Eventually([&] { return InQueue() == 7; }));
  StartWait();
  EXPECT_TRUE(StillWaiting(200ms)) << "EV_RXCHAR came through a mask without it";
  std::uint32_t transferred = 0;
  Overlapped ov;
  ASSERT_TRUE(comm.WriteFile(handle, "!", 1, transferred, ov));
  EXPECT_EQ(Finished().mask, EV_TXEMPTY);

  ASSERT_TRUE(comm.SetCommMask(handle, EV_RXCHAR));
  // The seven bytes from before are still unread and count under the new mask. The wait returns
  // for them, although this write is the latest event.
  ASSERT_TRUE(comm.WriteFile(handle, "!", 1, transferred, ov));
  std::uint32_t mask = 0;
  ASSERT_TRUE(comm.WaitCommEvent(handle, mask));
  EXPECT_EQ(mask, EV_RXCHAR) << "EV_TXEMPTY came through a mask without it";
}

TEST_F(CommPosixWait, ASecondWaiterOnThePortIsRefused) {
  ASSERT_TRUE(comm.SetCommMask(handle, EV_RXCHAR));
  StartWait();
  ASSERT_TRUE(StillWaiting(100ms));
  std::uint32_t mask = 0;
  // Called on the test's own thread while the first wait is pending in another. It must fail at
  // once, as no byte is coming that could end it.
  EXPECT_FALSE(comm.WaitCommEvent(handle, mask));
  EXPECT_EQ(comm.GetLastError(), std::uint32_t{EBUSY});
  EXPECT_TRUE(StillWaiting(50ms)) << "the refused waiter disturbed the first";
}

}  // namespace
}  // namespace kup::platform::test
