// CommWin32 against Wine's serial driver on a pty (tests/wine/comport/pty-port): COM1 is a
// pty whose other end sends back every byte, and KUP_ABSENT_PORT names a port that does
// not exist. What Wine does differently from Windows on a pty is pinned here on purpose,
// so that a change of Wine shows up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "platform/Comm.h"
#include "platform/CommTypes.h"

namespace kup::platform {
namespace {

constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorNotSupported = 50;
constexpr std::uint32_t kReadAtOnce = 0xFFFFFFFF;
constexpr std::uint32_t kModemEvents = EV_CTS | EV_DSR | EV_RLSD | EV_RING;

class CommWin32Port : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = comm_.CreateFileA("COM1");
    ASSERT_NE(port_, InvalidHandle) << comm_.FormatMessageA(comm_.GetLastError());
    ASSERT_TRUE(comm_.SetupComm(port_, 1024, 1024));
    // The dialog's line: 9600 baud, 8 data bits, no parity, 2 stop bits, no flow control.
    Dcb dcb;
    dcb.DCBlength = 28;
    dcb.BaudRate = 9600;
    dcb.Flags = dcb::fBinary;
    dcb.XonLim = dcb.XoffLim = 341;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = TWOSTOPBITS;
    dcb.XonChar = 17;
    dcb.XoffChar = 19;
    dcb.ErrorChar = 63;
    ASSERT_TRUE(comm_.SetCommState(port_, dcb)) << comm_.FormatMessageA(comm_.GetLastError());
    SetReadTimeouts(kReadAtOnce, 0);
    ASSERT_TRUE(comm_.PurgeComm(port_, PURGE_RXCLEAR | PURGE_TXCLEAR));
    event_ = comm_.CreateEventA(false, false);
    ASSERT_NE(event_, 0);
    ov_.hEvent = event_;
  }

  void TearDown() override {
    if (port_ != InvalidHandle) {
      comm_.SetCommMask(port_, 0);
      EXPECT_TRUE(comm_.CloseHandle(port_));
    }
    if (event_ != 0) comm_.CloseEvent(event_);
  }

  void SetReadTimeouts(std::uint32_t interval, std::uint32_t total) {
    CommTimeouts timeouts;
    timeouts.ReadIntervalTimeout = interval;
    timeouts.ReadTotalTimeoutConstant = total;
    ASSERT_TRUE(comm_.SetCommTimeouts(port_, timeouts));
  }

  // Writes all of bytes through a record of its own, waiting for it if it goes pending.
  void Write(const std::string& bytes) {
    Overlapped ov;
    ov.hEvent = comm_.CreateEventA(true, false);
    std::uint32_t written = 0;
    if (!comm_.WriteFile(port_, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written, ov)) {
      ASSERT_EQ(comm_.GetLastError(), comm_.ErrorIoPending());
      ASSERT_EQ(comm_.WaitForSingleObject(ov.hEvent, 5000), WAIT_OBJECT_0);
      written = static_cast<std::uint32_t>(ov.InternalHigh);
    }
    comm_.CloseEvent(ov.hEvent);
    ASSERT_EQ(written, bytes.size());
  }

  // The receive queue's count once count bytes are in, or what is there after 5 s.
  std::uint32_t AwaitQueued(std::uint32_t count) {
    ComStat stat;
    std::uint32_t errors = 0;
    for (int i = 0; i < 500; ++i) {
      if (!comm_.ClearCommError(port_, errors, stat)) return 0;
      if (stat.cbInQue >= count) break;
      comm_.Sleep(10);
    }
    return stat.cbInQue;
  }

  Comm& comm_ = SystemComm();
  Handle port_ = InvalidHandle;
  EventHandle event_ = 0;
  Overlapped ov_;
};

TEST_F(CommWin32Port, BytesGoOutAndComeBackUnchanged) {
  // Zero, line ends, XON/XOFF and the top bit: a raw 8-bit line changes none of them.
  const std::string sent("\x00\x01\r\n\x11\x13\x7f\x80\xff KUP", 14);
  Write(sent);
  ASSERT_EQ(AwaitQueued(static_cast<std::uint32_t>(sent.size())), sent.size());

  std::string received(sent.size(), '?');
  std::uint32_t read = 0;
  ASSERT_TRUE(comm_.ReadFile(port_, received.data(), static_cast<std::uint32_t>(received.size()), read, ov_));
  EXPECT_EQ(read, sent.size());
  EXPECT_EQ(received, sent);

  ComStat stat;
  std::uint32_t errors = 99;
  ASSERT_TRUE(comm_.ClearCommError(port_, errors, stat));
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(stat.cbInQue, 0u);
}

TEST_F(CommWin32Port, PurgeEmptiesTheReceiveQueue) {
  Write("abc");
  ASSERT_EQ(AwaitQueued(3), 3u);
  ASSERT_TRUE(comm_.PurgeComm(port_, PURGE_RXCLEAR));
  EXPECT_EQ(AwaitQueued(0), 0u);
}

// What the line held when the port was closed (a cancelled run, a device powered up early)
// is gone when it opens again: the run reads only what comes after its open.
TEST_F(CommWin32Port, AnOpenStartsWithEmptyQueues) {
  Write("abc");
  ASSERT_EQ(AwaitQueued(3), 3u);
  ASSERT_TRUE(comm_.CloseHandle(port_));
  port_ = comm_.CreateFileA("COM1");
  ASSERT_NE(port_, InvalidHandle) << comm_.FormatMessageA(comm_.GetLastError());
  ComStat stat;
  std::uint32_t errors = 0;
  ASSERT_TRUE(comm_.ClearCommError(port_, errors, stat));
  EXPECT_EQ(stat.cbInQue, 0u) << "bytes from before the open are waiting";
  Write("R");  // the echo sends it back: what comes now is read
  EXPECT_EQ(AwaitQueued(1), 1u);
}

TEST_F(CommWin32Port, APendingReadCompletesThroughTheCallersRecordAndEvent) {
  SetReadTimeouts(0, 5000);  // wait for a byte, on Windows as on Wine
  char byte = '?';
  std::uint32_t read = 99;
  ASSERT_FALSE(comm_.ReadFile(port_, &byte, 1, read, ov_));
  ASSERT_EQ(comm_.GetLastError(), comm_.ErrorIoPending());
  EXPECT_EQ(read, 0u);

  Write("Z");
  ASSERT_EQ(comm_.WaitForSingleObject(event_, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(ov_.Internal, 0u);      // done, without error
  EXPECT_EQ(ov_.InternalHigh, 1u);  // the count, where the system puts it
  EXPECT_EQ(byte, 'Z');
}

TEST_F(CommWin32Port, CancelIoFreesAPendingReadWithoutTakingAByte) {
  SetReadTimeouts(0, 5000);
  char byte = '?';
  std::uint32_t read = 0;
  ASSERT_FALSE(comm_.ReadFile(port_, &byte, 1, read, ov_));
  ASSERT_EQ(comm_.GetLastError(), comm_.ErrorIoPending());

  ASSERT_TRUE(comm_.CancelIo(port_, ov_));
  EXPECT_NE(ov_.Internal, 0u);  // ended by the cancel
  EXPECT_EQ(ov_.InternalHigh, 0u);
  EXPECT_EQ(byte, '?');

  // The next byte is there for the next read, not swallowed by the cancelled one.
  SetReadTimeouts(kReadAtOnce, 0);
  Write("Y");
  ASSERT_EQ(AwaitQueued(1), 1u);
  ASSERT_TRUE(comm_.ReadFile(port_, &byte, 1, read, ov_));
  EXPECT_EQ(read, 1u);
  EXPECT_EQ(byte, 'Y');
}

TEST_F(CommWin32Port, CancelIoAfterTheTransferCompletedIsNoError) {
  Write("X");
  ASSERT_EQ(AwaitQueued(1), 1u);
  char byte = '?';
  std::uint32_t read = 0;
  ASSERT_TRUE(comm_.ReadFile(port_, &byte, 1, read, ov_));
  EXPECT_TRUE(comm_.CancelIo(port_, ov_));
  EXPECT_EQ(byte, 'X');
}

// With ReadIntervalTimeout MAXDWORD and no total time-out, Windows completes a read at once,
// with 0 bytes when none has arrived. Wine on a pty leaves it pending until a byte comes;
// the caller then has to cancel it (the reader's 100 ms wait runs out first).
TEST_F(CommWin32Port, AReadWithNothingQueuedDeliversNothing) {
  char byte = '?';
  std::uint32_t read = 99;
  if (comm_.ReadFile(port_, &byte, 1, read, ov_)) {
    EXPECT_EQ(read, 0u);  // Windows
  } else {
    ASSERT_EQ(comm_.GetLastError(), comm_.ErrorIoPending());  // Wine
    EXPECT_EQ(comm_.WaitForSingleObject(event_, 100), WAIT_TIMEOUT);
    ASSERT_TRUE(comm_.CancelIo(port_, ov_));
    EXPECT_EQ(ov_.InternalHigh, 0u);
  }
  EXPECT_EQ(byte, '?');
}

TEST_F(CommWin32Port, WaitCommEventReportsCharactersAlreadyReceived) {
  ASSERT_TRUE(comm_.SetCommMask(port_, EV_RXCHAR));
  Write("Q");
  ASSERT_EQ(AwaitQueued(1), 1u);
  std::uint32_t mask = 0;
  ASSERT_TRUE(comm_.WaitCommEvent(port_, mask)) << comm_.FormatMessageA(comm_.GetLastError());
  EXPECT_EQ(mask, EV_RXCHAR);
}

// The close handshake of the serial component rests on this: clearing the mask from another
// thread ends a wait in progress, which until then lasts. (Wine on a pty gives such a wait
// up by itself within a few milliseconds, with ERROR_OPERATION_ABORTED; CommWin32 begins it
// again, so that it lasts as it does on Windows.)
TEST_F(CommWin32Port, ClearingTheMaskEndsAWaitInProgress) {
  for (const std::uint32_t mask : {EV_RXCHAR, std::uint32_t{381}}) {
    ASSERT_TRUE(comm_.SetCommMask(port_, mask));
    auto wait = std::async(std::launch::async, [this] {
      std::uint32_t events = 0xDEAD;
      const bool ended = comm_.WaitCommEvent(port_, events);
      return std::make_pair(ended, events);
    });
    EXPECT_EQ(wait.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "mask " << mask << ": the wait ended with nothing received";
    ASSERT_TRUE(comm_.SetCommMask(port_, 0));
    ASSERT_EQ(wait.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the wait did not end";
    const auto [ended, events] = wait.get();
    EXPECT_TRUE(ended) << "mask " << mask << ": " << comm_.FormatMessageA(comm_.GetLastError());
    EXPECT_EQ(events, 0u) << "mask " << mask << ": an event was reported, yet nothing arrived";
  }
}

// The serial component's mask 381 holds the modem events, which a pty cannot have: the
// wait still reports a character when it comes, where Wine alone refuses the whole wait.
// The mask holds EV_TXEMPTY too, and the byte we send to be echoed empties our output queue
// first: on a busy machine that event alone ends the first wait before the echo is back, so
// the waits go on until the character is reported, each a success without a modem event.
TEST_F(CommWin32Port, TheComponentsMaskReportsACharacterOnALineWithoutModemLines) {
  ASSERT_TRUE(comm_.SetCommMask(port_, 381));
  auto waitOnce = [this] {
    return std::async(std::launch::async, [this] {
      std::uint32_t events = 0;
      const bool ended = comm_.WaitCommEvent(port_, events);
      return std::make_pair(ended, ended ? events : comm_.GetLastError());
    });
  };
  auto wait = waitOnce();
  EXPECT_EQ(wait.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << "ended before a byte came";
  Write("R");  // the echo sends it back
  std::uint32_t seen = 0;
  for (int waits = 1; (seen & EV_RXCHAR) == 0; ++waits) {
    ASSERT_LE(waits, 3) << "events so far: " << seen;
    ASSERT_EQ(wait.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "no event for the byte";
    const auto [ended, result] = wait.get();
    ASSERT_TRUE(ended) << comm_.FormatMessageA(result);
    EXPECT_NE(result, 0u) << "a wait that ended with no event";
    EXPECT_EQ(result & ~std::uint32_t{EV_RXCHAR | EV_TXEMPTY}, 0u) << result;
    seen |= result;
    if ((seen & EV_RXCHAR) == 0) wait = waitOnce();
  }
  EXPECT_EQ(seen & kModemEvents, 0u) << seen;
}

// A pty has no modem lines. Wine's serial driver then refuses whatever needs them, with
// ERROR_NOT_SUPPORTED: the modem status, DTR and RTS (and a wait whose mask holds a modem
// event, which CommWin32 no longer asks of it once refused). The codes and texts are the
// system's, taken where the call failed.
TEST_F(CommWin32Port, WhatAPtyCannotDoFailsWithTheSystemsCodeAndText) {
  struct Case {
    const char* what;
    bool (*call)(Comm&, Handle);
  };
  const std::vector<Case> cases = {
      {"GetCommModemStatus",
       [](Comm& c, Handle h) {
         std::uint32_t s = 0;
         return c.GetCommModemStatus(h, s);
       }},
      {"EscapeCommFunction SETDTR", [](Comm& c, Handle h) { return c.EscapeCommFunction(h, SETDTR); }},
      {"EscapeCommFunction CLRRTS", [](Comm& c, Handle h) { return c.EscapeCommFunction(h, CLRRTS); }},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call(comm_, port_)) << c.what;
    const std::uint32_t code = comm_.GetLastError();
    EXPECT_EQ(code, kErrorNotSupported) << c.what;
    EXPECT_FALSE(comm_.FormatMessageA(code).empty()) << c.what;
  }
}

TEST(CommWin32PortOpen, APortWithNothingBehindItIsRefusedWithTheSystemsText) {
  const char* absent = std::getenv("KUP_ABSENT_PORT");
  ASSERT_NE(absent, nullptr) << "run through tests/wine/comport/pty-port";
  Comm& comm = SystemComm();
  EXPECT_EQ(comm.CreateFileA(absent), InvalidHandle) << absent;
  const std::uint32_t code = comm.GetLastError();
  EXPECT_EQ(code, kErrorFileNotFound) << absent;
  EXPECT_FALSE(comm.FormatMessageA(code).empty());
}

}  // namespace
}  // namespace kup::platform
