// Reads and writes: synchronous, never pending, raw bytes, time-outs and hang-ups.
#include <cerrno>
#include <chrono>
#include <string>

#include "OpenPort.h"

namespace kup::platform::test {
namespace {

using Clock = std::chrono::steady_clock;

// Exchanges bytes between an open port and the master side of a pty, and checks the result, the
// count, the last error and the event in ov. Reads and writes are finished when they return, so a
// poll of the event right afterwards shows how the call ended: set after success, clear after a
// failure. SetUp opens the port before it makes the event, and TearDown goes the opposite way.
// ReadPort gathers input that arrives in pieces.
class CommPosixTransfer : public OpenPort {
 protected:
  void SetUp() override {
    OpenPort::SetUp();
    // Manual reset, so that Signalled() can look at the event without clearing it.
    ov.hEvent = comm.CreateEventA(true, false);
  }
  void TearDown() override {
    comm.CloseEvent(ov.hEvent);
    OpenPort::TearDown();
  }

  bool Signalled() { return comm.WaitForSingleObject(ov.hEvent, 0) == WAIT_OBJECT_0; }

  // Reads until count bytes came, the bound passed or a read failed.
  std::string ReadPort(std::size_t count) {
    std::string got;
    // The result is not used: when the bound passes, the caller sees it from the string being too
    // short.
    Eventually([&] {
      char buffer[256];
      std::uint32_t n = 0;
      if (!comm.ReadFile(handle, buffer, sizeof buffer, n, ov)) {
        return true;
      }
      got.append(buffer, n);
      // The whole buffer is offered on every read, so more than count bytes may come back. Surplus
      // bytes then show up in the caller's comparison.
      return got.size() >= count;
    });
    return got;
  }

  Overlapped ov;
};

TEST_F(CommPosixTransfer, ReadReturnsAtOnceWithNothingQueued) {
  // Both start values are there to be checked: the count must be set to 0, while the buffer stays
  // untouched.
  char byte = 'z';
  std::uint32_t transferred = 99;
  const auto start = Clock::now();
  ASSERT_TRUE(comm.ReadFile(handle, &byte, 1, transferred, ov));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << "the read blocked";
  EXPECT_EQ(transferred, 0u);
  EXPECT_EQ(byte, 'z');
  EXPECT_TRUE(Signalled()) << "a completed read signals its event";
}

TEST_F(CommPosixTransfer, ReadDeliversTheByteThatArrivedAndThenNothing) {
  pty.Send("A");
  ASSERT_TRUE(Eventually([&] { return InQueue() == 1; }));
  char byte = 0;
  std::uint32_t transferred = 0;
  ASSERT_TRUE(comm.ReadFile(handle, &byte, 1, transferred, ov));
  EXPECT_EQ(transferred, 1u);
  EXPECT_EQ(byte, 'A');
  EXPECT_TRUE(Signalled());

  // An empty queue is a success with a count of 0, not a failure.
  ASSERT_TRUE(comm.ReadFile(handle, &byte, 1, transferred, ov));
  EXPECT_EQ(transferred, 0u);
}

TEST_F(CommPosixTransfer, EveryByteValuePassesUnchangedBothWays) {
  std::string all;
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
  // end.
  for (int value = 0; value < 256; ++value) {
    all.push_back(static_cast<char>(value));
  }
  // With the parity check on, the kernel doubles a received 0xFF to tell it from the mark
  // of a byte with an error; the reads undo that.
  for (const std::uint32_t flags : {dcb::fBinary, dcb::fBinary | dcb::fParity}) {
    SCOPED_TRACE(flags);
    Dcb line;
    line.BaudRate = 9600;
    line.Flags = flags;
    line.ByteSize = 8;
    // Parity does not harm the bytes here, as a pty goes on with 8 data bits and no parity.
    line.Parity = EVENPARITY;
    line.StopBits = ONESTOPBIT;
    ASSERT_TRUE(comm.SetCommState(handle, line)) << comm.FormatMessageA(comm.GetLastError());
    // Both directions, with CR, LF, ^C, XON, XOFF, DEL and 0xFF in among them.
    std::uint32_t transferred = 0;
    ASSERT_TRUE(comm.WriteFile(handle, all.data(), static_cast<std::uint32_t>(all.size()), transferred, ov));
    EXPECT_EQ(transferred, all.size());
    EXPECT_TRUE(Signalled());
    EXPECT_EQ(pty.Receive(all.size()), all);

    // These 512 bytes are twice the buffer of ReadPort, so they take several reads. With the
    // parity check on, the kernel queues 514, one more for each 0xFF, and a pair may be split
    // between two reads.
    pty.Send(all + all);
    EXPECT_EQ(ReadPort(2 * all.size()), all + all);
    std::uint32_t errors = 0xFF;
    ComStat stat;
    ASSERT_TRUE(comm.ClearCommError(handle, errors, stat));
    // A doubled 0xFF is data and must not be counted as a parity error.
    EXPECT_EQ(errors, 0u);
  }
}

TEST_F(CommPosixTransfer, LongestRecordArrivesWhole) {
  std::string record = ":";
  while (record.size() < 139) {
    // The character follows from its position: index 1 gets '1', index 15 gets 'F', index 16 gets
    // '0' again. A lost or moved piece therefore breaks the pattern.
    record += "0123456789ABCDEF"[record.size() % 16];
  }
  std::uint32_t transferred = 0;
  ASSERT_TRUE(comm.WriteFile(handle, record.data(), 139, transferred, ov));
  EXPECT_EQ(transferred, 139u);
  // Asks for more than the 139 bytes sent, so that surplus bytes would be seen; the call then ends
  // by its 500 ms.
  EXPECT_EQ(pty.Receive(200, std::chrono::milliseconds(500)), record);
}

TEST_F(CommPosixTransfer, EmptyWriteCompletes) {
  std::uint32_t transferred = 7;
  ASSERT_TRUE(comm.WriteFile(handle, "", 0, transferred, ov));
  EXPECT_EQ(transferred, 0u);
  EXPECT_TRUE(Signalled());
}

struct StuckCase {
  const char* what;
  CommTimeouts timeouts;
  // When the write has to give up. This need not be the time-out that was set: 10000 ms still
  // gives 1000.
  std::chrono::milliseconds bound;
};

TEST_F(CommPosixTransfer, WriteToAStuckLineEndsWithTimeOutAfterItsBound) {
  // The master never reads, so the pty's buffer fills and the write cannot finish.
  const StuckCase cases[] = {
      {"constant", CommTimeouts{0xFFFFFFFF, 0, 0, 0, 300}, std::chrono::milliseconds(300)},
      {"no time-out set: the default bound", CommTimeouts{0xFFFFFFFF, 0, 0, 0, 0}, std::chrono::milliseconds(1000)},
      // A flow mode sets 10 s, and the switch back to no flow control keeps it; the caller
      // waits for a write 1000 ms all the same.
      {"a flow mode's 10 s: 1000 ms at most", CommTimeouts{0xFFFFFFFF, 0, 0, 0, 10000},
       std::chrono::milliseconds(1000)},
  };
  // 1 << 20 is 1048576 bytes, far more than a pty buffers. The first part is taken and the rest
  // gets stuck.
  const std::string block(1 << 20, 'x');
  for (const StuckCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(comm.SetCommTimeouts(handle, c.timeouts));
    std::uint32_t transferred = 0;
    const auto start = Clock::now();
    EXPECT_FALSE(comm.WriteFile(handle, block.data(), static_cast<std::uint32_t>(block.size()), transferred, ov));
    const auto took = Clock::now() - start;
    EXPECT_EQ(comm.GetLastError(), std::uint32_t{ETIMEDOUT});
    EXPECT_LT(transferred, block.size());
    // For a bound of 300 ms, anything from 280 ms to just under 5300 ms passes.
    EXPECT_GE(took, c.bound - std::chrono::milliseconds(20));
    EXPECT_LT(took, c.bound + std::chrono::seconds(5)) << "the write did not keep to its bound";
    EXPECT_FALSE(Signalled()) << "a failed write must not look completed";
    // Drops the output that is still queued before the next case fills the line again.
    ASSERT_TRUE(comm.PurgeComm(handle, PURGE_TXCLEAR));
  }
}

TEST_F(CommPosixTransfer, HangUpFailsReadsAndWritesWithInputOutputError) {
  pty.CloseMaster();
  // Set by hand so that the check after the read means something; otherwise the event would have
  // been clear from the start.
  ASSERT_TRUE(comm.SetEvent(ov.hEvent));
  char byte = 0;
  std::uint32_t transferred = 5;
  EXPECT_FALSE(comm.ReadFile(handle, &byte, 1, transferred, ov));
  EXPECT_EQ(comm.GetLastError(), std::uint32_t{EIO});
  EXPECT_EQ(comm.FormatMessageA(comm.GetLastError()), "Input/output error");
  EXPECT_EQ(transferred, 0u);
  EXPECT_FALSE(Signalled()) << "the read resets its event at its start";

  EXPECT_FALSE(comm.WriteFile(handle, "x", 1, transferred, ov));
  EXPECT_EQ(comm.GetLastError(), std::uint32_t{EIO});
  EXPECT_FALSE(Signalled());
}

TEST_F(CommPosixTransfer, QueueCountsAndPurge) {
  const std::string bytes(37, 'q');
  pty.Send(bytes);
  ASSERT_TRUE(Eventually([&] { return InQueue() == 37; })) << InQueue();

  std::uint32_t errors = 0xFF;
  ComStat stat;
  // Flags and errors start as 0xFF to show that the call overwrites both and does not just add
  // bits.
  stat.Flags = 0xFF;
  ASSERT_TRUE(comm.ClearCommError(handle, errors, stat));
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(stat.Flags, 0u);
  EXPECT_EQ(stat.cbInQue, 37u);
  EXPECT_EQ(stat.cbOutQue, 0u);

  // The aborts have nothing pending to end and leave the queue alone.
  ASSERT_TRUE(comm.PurgeComm(handle, PURGE_TXABORT | PURGE_RXABORT));
  EXPECT_EQ(InQueue(), 37u);

  ASSERT_TRUE(comm.PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR));
  EXPECT_EQ(InQueue(), 0u);
  char byte = 0;
  std::uint32_t transferred = 1;
  ASSERT_TRUE(comm.ReadFile(handle, &byte, 1, transferred, ov));
  EXPECT_EQ(transferred, 0u);

  // An unknown flag is refused, not ignored.
  EXPECT_FALSE(comm.PurgeComm(handle, 0x10));
  EXPECT_EQ(comm.GetLastError(), std::uint32_t{EINVAL});
}

// Reads and writes are over when they return, so having nothing to cancel counts as success.
TEST_F(CommPosixTransfer, CancelIoFindsNothingPending) { EXPECT_TRUE(comm.CancelIo(handle, ov)); }

}  // namespace
}  // namespace kup::platform::test
