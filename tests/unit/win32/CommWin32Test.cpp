// The Win32 backend's calls that need no port: the event object, the wait on it, the
// system's message texts, and an open of something that is not a port.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <future>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Comm.h"
#include "platform/CommTypes.h"
#include "tests/support/TempDir.h"

namespace kup::platform {
namespace {

constexpr std::uint32_t kErrorInvalidFunction = 1;
constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorInvalidHandle = 6;

struct EventCase {
  const char* what;
  bool manualReset;
  bool initialState;
  bool setBeforeWaits;
  std::vector<std::uint32_t> waits;  // results of WaitForSingleObject(event, 0), in order
};

TEST(CommWin32Event, SignalsAsItsResetModeSays) {
  // With auto-reset, a wait that succeeds also clears the event, so the second wait in those cases
  // times out; a manual-reset event stays signalled until ResetEvent.
  const std::vector<EventCase> cases = {
      {"auto-reset, signalled: one wait takes it", false, true, false, {WAIT_OBJECT_0, WAIT_TIMEOUT}},
      {"manual-reset, signalled: stays so", true, true, false, {WAIT_OBJECT_0, WAIT_OBJECT_0}},
      {"auto-reset, not signalled", false, false, false, {WAIT_TIMEOUT, WAIT_TIMEOUT}},
      {"auto-reset, set once", false, false, true, {WAIT_OBJECT_0, WAIT_TIMEOUT}},
      {"manual-reset, set once", true, false, true, {WAIT_OBJECT_0, WAIT_OBJECT_0}},
  };
  Comm& comm = SystemComm();
  for (const EventCase& c : cases) {
    const EventHandle event = comm.CreateEventA(c.manualReset, c.initialState);
    ASSERT_NE(event, 0) << c.what;
    if (c.setBeforeWaits) {
      EXPECT_TRUE(comm.SetEvent(event)) << c.what;
    }
    // A timeout of 0 polls, so a wrong state shows as a wrong result and not as a hang.
    for (std::uint32_t expected : c.waits) EXPECT_EQ(comm.WaitForSingleObject(event, 0), expected) << c.what;
    // ResetEvent must also succeed on an event that is already clear, as it is after an auto-reset
    // wait.
    EXPECT_TRUE(comm.ResetEvent(event)) << c.what;
    EXPECT_EQ(comm.WaitForSingleObject(event, 0), WAIT_TIMEOUT) << c.what << ", after ResetEvent";
    EXPECT_TRUE(comm.CloseEvent(event)) << c.what;
  }
}

TEST(CommWin32Event, SetEventOnAnotherThreadEndsAnEndlessWait) {
  Comm& comm = SystemComm();
  const EventHandle event = comm.CreateEventA(false, false);
  ASSERT_NE(event, 0);
  // launch::async gives the wait a thread of its own; a deferred call would not start before
  // get(), and wait_for would report deferred.
  auto waiter = std::async(std::launch::async, [&] { return comm.WaitForSingleObject(event, INFINITE); });
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  ASSERT_TRUE(comm.SetEvent(event));
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(waiter.get(), WAIT_OBJECT_0);
  // Closing comes after get(), since a handle must not be closed while a wait on it is pending.
  EXPECT_TRUE(comm.CloseEvent(event));
}

TEST(CommWin32Event, AClosedEventFailsWithTheSystemsCodeAndText) {
  Comm& comm = SystemComm();
  // Made signalled and manual-reset, so a wait that still reached the event would give
  // WAIT_OBJECT_0 and not WAIT_FAILED.
  const EventHandle event = comm.CreateEventA(true, true);
  ASSERT_TRUE(comm.CloseEvent(event));
  EXPECT_EQ(comm.WaitForSingleObject(event, 0), WAIT_FAILED);
  EXPECT_EQ(comm.GetLastError(), kErrorInvalidHandle);
  EXPECT_FALSE(comm.SetEvent(event));
  EXPECT_EQ(comm.GetLastError(), kErrorInvalidHandle);
  EXPECT_FALSE(comm.FormatMessageA(kErrorInvalidHandle).empty());
}

// The error report reads the code after the failing call; calls made in between that
// succeed (CreateEventA, for one, would set the system's last error to 0) must not lose it.
TEST(CommWin32LastError, TheCodeOfAFailedCallOutlivesLaterCallsThatSucceed) {
  Comm& comm = SystemComm();
  const EventHandle closed = comm.CreateEventA(false, false);
  ASSERT_TRUE(comm.CloseEvent(closed));
  ASSERT_FALSE(comm.SetEvent(closed));
  ASSERT_EQ(comm.GetLastError(), kErrorInvalidHandle);

  const EventHandle event = comm.CreateEventA(false, false);
  ASSERT_NE(event, 0);
  // Running into the timeout is a result and not a failure, so it too must leave the earlier code
  // in place.
  EXPECT_EQ(comm.WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(comm.CloseEvent(event));
  EXPECT_EQ(comm.GetLastError(), kErrorInvalidHandle);
}

TEST(CommWin32LastError, EachThreadKeepsTheCodeOfItsOwnFailure) {
  Comm& comm = SystemComm();
  const EventHandle closed = comm.CreateEventA(false, false);
  ASSERT_TRUE(comm.CloseEvent(closed));
  ASSERT_FALSE(comm.ResetEvent(closed));

  // The lambda has to run on another thread: deferred, it would run on this one and find code 6 in
  // before.
  auto other = std::async(std::launch::async, [&comm] {
    const std::uint32_t before = comm.GetLastError();
    // The missing folder gives code 3, not the 6 of the outer thread, so a code shared between
    // threads would show on either side. The call gets its own statement because the arguments of
    // make_tuple have no fixed order of evaluation.
    const Handle h = comm.CreateFileA("C:\\kup-no-such-folder\\port");
    return std::make_tuple(before, h, comm.GetLastError());
  });
  const auto [before, handle, code] = other.get();
  EXPECT_EQ(before, 0u) << "a new thread has failed nothing yet";
  EXPECT_EQ(handle, InvalidHandle);
  EXPECT_EQ(code, kErrorPathNotFound);
  EXPECT_EQ(comm.GetLastError(), kErrorInvalidHandle);
}

TEST(CommWin32Open, AHandleThatIsNoCharacterDeviceIsRefusedAndLeftUnwritten) {
  const test::TempDir dir("kup-win32-");
  const std::filesystem::path file = dir.Path() / "not-a-port.txt";
  {
    // The inner scope closes the stream, so the text is written out and the file no longer held
    // when CreateFileA tries it.
    std::ofstream out(file, std::ios::binary);
    out << "keep me";
  }
  Comm& comm = SystemComm();
  EXPECT_EQ(comm.CreateFileA(file.string()), InvalidHandle);
  // The file exists, so the expected code is 1 for the wrong kind of handle, not one for a missing
  // file.
  EXPECT_EQ(comm.GetLastError(), kErrorInvalidFunction);
  EXPECT_FALSE(comm.FormatMessageA(kErrorInvalidFunction).empty());
  // Refused and closed again: the file can be replaced, and it holds what it held.
  std::ifstream in(file, std::ios::binary);
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Windows will not remove a file while this stream holds it open.
  in.close();
  EXPECT_EQ(kept, "keep me");
  EXPECT_TRUE(std::filesystem::remove(file));
}

TEST(CommWin32Text, SystemTextsComeTrimmedAsTheErrorDialogShowsThem) {
  Comm& comm = SystemComm();
  // File not found, access denied, invalid handle, invalid parameter, I/O pending.
  for (std::uint32_t code : {2u, 5u, 6u, 87u, comm.ErrorIoPending()}) {
    const std::string text = comm.FormatMessageA(code);
    // Stops the test on an empty text, on which back() below must not be called.
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_LE(text.size(), 256u) << code;
    const char last = text.back();
    EXPECT_TRUE(last != '.' && last != ' ' && last != '\r' && last != '\n' && last != '\t')
        << code << ": [" << text << "]";
  }
  // Two codes must give two texts, so one fixed text for all of them would fail here.
  EXPECT_NE(comm.FormatMessageA(2), comm.FormatMessageA(5));
}

TEST(CommWin32Text, ACodeWithoutMessageGivesNoText) { EXPECT_EQ(SystemComm().FormatMessageA(0x2A2A2A2Au), ""); }

}  // namespace
}  // namespace kup::platform
