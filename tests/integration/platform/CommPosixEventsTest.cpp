// Event objects, last error and system texts of the POSIX backend.
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Comm.h"

namespace kup::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Checks event objects, the per-thread last error and the error texts through the Comm that
// SystemComm() hands out. Handles made through Make are noted in made, so TearDown closes them
// even when an ASSERT has ended a test early. A wait of 0 ms serves as a poll: it shows whether an
// event is signalled without blocking, but on an auto-reset event a successful poll also uses the
// signal up. The error tests need no events and run without the fixture.
class CommPosixEvents : public ::testing::Test {
 protected:
  void TearDown() override {
    for (EventHandle e : made) {
      comm.CloseEvent(e);
    }
  }
  EventHandle Make(bool manualReset, bool initialState) {
    const EventHandle e = comm.CreateEventA(manualReset, initialState);
    made.push_back(e);
    return e;
  }

  Comm& comm = SystemComm();
  std::vector<EventHandle> made;
};

TEST_F(CommPosixEvents, AutoResetLetsOneWaitThroughPerSignal) {
  const EventHandle e = Make(false, true);
  ASSERT_NE(e, 0);
  // The initial signal is spent by this wait, so the next one times out.
  EXPECT_EQ(comm.WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(comm.WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(comm.SetEvent(e));
  ASSERT_TRUE(comm.SetEvent(e));  // signals do not add up
  EXPECT_EQ(comm.WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(comm.WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST_F(CommPosixEvents, ManualResetStaysSignalledUntilReset) {
  const EventHandle e = Make(true, true);
  EXPECT_EQ(comm.WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(comm.WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(comm.ResetEvent(e));
  EXPECT_EQ(comm.WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST_F(CommPosixEvents, InitialStateIsHonoured) {
  EXPECT_EQ(comm.WaitForSingleObject(Make(false, false), 0), WAIT_TIMEOUT);
  EXPECT_EQ(comm.WaitForSingleObject(Make(true, false), 0), WAIT_TIMEOUT);
}

TEST_F(CommPosixEvents, WaitEndsWithTimeOutAfterItsTime) {
  const EventHandle e = Make(false, false);
  const auto start = Clock::now();
  EXPECT_EQ(comm.WaitForSingleObject(e, 100), WAIT_TIMEOUT);
  const auto took = Clock::now() - start;
  // The lower bound is exact, since a steady clock never steps back. The upper one is loose, so
  // that a busy machine does not fail the test.
  EXPECT_GE(took, 100ms);
  EXPECT_LT(took, 5s);
}

TEST_F(CommPosixEvents, SetFromAnotherThreadWakesWaiters) {
  struct Case {
    bool manualReset;
    int released;  // waiters that one SetEvent lets through
  };
  for (const Case c : {Case{false, 1}, Case{true, 2}}) {
    SCOPED_TRACE(c.manualReset ? "manual reset" : "auto reset");
    const EventHandle e = Make(c.manualReset, false);
    auto waiter = [&] { return comm.WaitForSingleObject(e, INFINITE); };
    auto first = std::async(std::launch::async, waiter);
    auto second = std::async(std::launch::async, waiter);
    // Gives both threads time to enter the wait before the signal comes.
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(comm.SetEvent(e));
    std::this_thread::sleep_for(200ms);
    // Waiting 0 ms on a future only looks whether its thread has returned. Auto reset gives 1 + 0
    // or 0 + 1, whichever thread won, and manual reset gives 1 + 1.
    const int ready =
        (first.wait_for(0ms) == std::future_status::ready) + (second.wait_for(0ms) == std::future_status::ready);
    EXPECT_EQ(ready, c.released);
    // With auto reset one thread still sits in an INFINITE wait; without a second signal its get()
    // below would not return.
    if (ready < 2) {
      ASSERT_TRUE(comm.SetEvent(e));
    }
    EXPECT_EQ(first.get(), WAIT_OBJECT_0);
    EXPECT_EQ(second.get(), WAIT_OBJECT_0);
  }
}

TEST_F(CommPosixEvents, UnknownAndClosedHandlesAreRefused) {
  // Made without Make, since the test closes it itself and TearDown must not do so again.
  const EventHandle closed = comm.CreateEventA(true, true);
  ASSERT_TRUE(comm.CloseEvent(closed));
  for (EventHandle e : {EventHandle{0}, EventHandle{12345}, closed}) {
    SCOPED_TRACE(e);
    EXPECT_EQ(comm.WaitForSingleObject(e, 0), WAIT_FAILED);
    EXPECT_EQ(comm.GetLastError(), std::uint32_t{EINVAL});
    EXPECT_FALSE(comm.SetEvent(e));
    EXPECT_FALSE(comm.ResetEvent(e));
    EXPECT_FALSE(comm.CloseEvent(e));
    // This is read after three more refused calls, so none of them may have replaced EINVAL with
    // another code.
    EXPECT_EQ(comm.GetLastError(), std::uint32_t{EINVAL});
  }
}

TEST(CommPosixErrors, LastErrorBelongsToTheFailingThread) {
  Comm& comm = SystemComm();
  // The two threads fail with different codes. If they shared one last error, ENOENT would show up
  // here at the end as well.
  ASSERT_FALSE(comm.CloseHandle(InvalidHandle));
  ASSERT_EQ(comm.GetLastError(), std::uint32_t{EBADF});
  std::uint32_t other = 0;
  std::thread([&] {
    comm.CreateFileA("");
    other = comm.GetLastError();
  }).join();
  EXPECT_EQ(other, std::uint32_t{ENOENT});
  EXPECT_EQ(comm.GetLastError(), std::uint32_t{EBADF});
}

TEST(CommPosixErrors, SystemTextsAreTheSystemsTrimmed) {
  Comm& comm = SystemComm();
  struct Case {
    std::uint32_t code;
    const char* text;
  };
  for (const Case c : {Case{EBUSY, "Device or resource busy"}, Case{ENOENT, "No such file or directory"},
                       Case{ENOTTY, "Inappropriate ioctl for device"}, Case{EIO, "Input/output error"},
                       Case{ETIMEDOUT, "Connection timed out"}, Case{100000, "Unknown error 100000"}}) {
    EXPECT_EQ(comm.FormatMessageA(c.code), c.text);
  }
  EXPECT_EQ(comm.ErrorIoPending(), 997u);
  // A code without a text of its own gets its number in the text, as 100000 does above. Finding
  // 997 there shows that the system has no such errno.
  EXPECT_NE(comm.FormatMessageA(comm.ErrorIoPending()).find("997"), std::string::npos)
      << "the pending code must not be a real errno";
}

TEST(CommPosixErrors, SleepPausesTheCaller) {
  const auto start = Clock::now();
  SystemComm().Sleep(30);
  EXPECT_GE(Clock::now() - start, 30ms);
}

}  // namespace
}  // namespace kup::platform
