// Output lines, break and modem status on a pty, which has no modem lines.
#include <cerrno>

#include "OpenPort.h"

namespace kup::platform::test {
namespace {

using CommPosixLines = OpenPort;

// Calls the modem status, output line and break functions on a pty and checks that a refusal
// arrives as a failed call with a last error. NotSupported takes ENOTTY or EINVAL, as either
// counts as the driver's refusal. A break is accepted and must leave queued input and later output
// intact.
bool NotSupported(std::uint32_t code) { return code == ENOTTY || code == EINVAL; }

TEST_F(CommPosixLines, ModemStatusIsNotSupportedOnAPty) {
  // A start value that shows whether the failed call wrote to status.
  std::uint32_t status = 0xABCD;
  EXPECT_FALSE(comm.GetCommModemStatus(handle, status));
  EXPECT_PRED1(NotSupported, comm.GetLastError());
  EXPECT_FALSE(comm.FormatMessageA(comm.GetLastError()).empty());
  EXPECT_EQ(status, 0xABCDu) << "no status may be made up";
}

TEST_F(CommPosixLines, LineFunctionsReportThePtyRefusalAndUnknownCodes) {
  for (std::uint32_t function : {SETRTS, CLRRTS, SETDTR, CLRDTR}) {
    SCOPED_TRACE(function);
    EXPECT_FALSE(comm.EscapeCommFunction(handle, function));
    EXPECT_PRED1(NotSupported, comm.GetLastError());
  }
  for (std::uint32_t function : {0u, 1u, 2u, 7u, 8u, 9u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(function);
    EXPECT_FALSE(comm.EscapeCommFunction(handle, function));
    // Only EINVAL will do here: an unknown function code must not look like a refusal by the tty.
    EXPECT_EQ(comm.GetLastError(), std::uint32_t{EINVAL});
  }
}

TEST_F(CommPosixLines, BreakIsAcceptedOnAPtyAndTheLineGoesOn) {
  pty.Send("keep");
  // Four bytes wait unread before the break, so a break that flushed the input would change the
  // count.
  ASSERT_TRUE(Eventually([&] { return InQueue() == 4; }));
  EXPECT_TRUE(comm.SetCommBreak(handle));
  EXPECT_TRUE(comm.ClearCommBreak(handle));
  EXPECT_EQ(InQueue(), 4u);
  std::uint32_t transferred = 0;
  Overlapped ov;
  ASSERT_TRUE(comm.WriteFile(handle, "after", 5, transferred, ov));
  EXPECT_EQ(pty.Receive(5), "after");
}

}  // namespace
}  // namespace kup::platform::test
