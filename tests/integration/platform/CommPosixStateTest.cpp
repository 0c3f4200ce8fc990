// Line settings: a Dcb mapped onto termios, read back from the tty.
#include <termios.h>

#include <cerrno>
#include <cstring>

#include "LineDcb.h"
#include "OpenPort.h"
#include "platform/posix/LineSpeed.h"
#include "platform/posix/Termios.h"

namespace kup::platform::test {
namespace {

// Checks how a Dcb becomes line settings, in two stages: MapDcb on a copy of the tty's attributes,
// then SetCommState on the open port with attributes and speed read back. Accepted cases run one
// after another on the same port, so each must also undo what the one before it set. Refused cases
// start from a known 9600 line and must leave both the copy and the tty unchanged.
constexpr std::uint32_t RtsHandshake = dcb::RTS_CONTROL_HANDSHAKE << dcb::fRtsControlShift;
// The control value is shifted to its place in the flags, ready to be joined to the single-bit
// flags with OR.
constexpr std::uint32_t DtrHandshake = dcb::DTR_CONTROL_HANDSHAKE << dcb::fDtrControlShift;

// The termios bits a case decides, and what they must read back as.
constexpr tcflag_t ControlBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
constexpr tcflag_t InputBits = INPCK | PARMRK | IXON | IXOFF;

// The control and input members are complete within ControlBits and InputBits: a bit of those
// masks that is missing here must read back as clear.
struct StateCase {
  const char* what;
  Dcb dcb;
  tcflag_t control;
  tcflag_t input;
};

class CommPosixState : public OpenPort {
 protected:
  // Asks the tty itself, not the port. The cast relies on the handle being the file descriptor. If
  // the call fails, the test is marked as failed and goes on.
  termios Attributes() {
    termios t{};
    EXPECT_EQ(tcgetattr(static_cast<int>(handle), &t), 0);
    return t;
  }
  // Gives the rate as a plain number, so that 14400, which has no Bxxx constant, can be compared
  // like the others.
  std::uint32_t Speed() {
    std::uint32_t rate = 0;
    EXPECT_EQ(posix::ReadLineSpeed(static_cast<int>(handle), rate), 0);
    return rate;
  }
};

TEST_F(CommPosixState, DcbCasesReadBackFromTheTty) {
  // The order of the rows matters: 38400 follows 14400 directly, so that a custom rate left behind
  // would show up in Speed().
  const StateCase cases[] = {
      {"the dialog's line: 9600 8N2, no parity check", MakeDcb(9600, 0x0001, 8, NOPARITY, TWOSTOPBITS), CS8 | CSTOPB,
       0},
      // A byte with an error is marked, so that it is not read as a zero.
      {"7E1 with parity check", MakeDcb(9600, 0x0003, 7, EVENPARITY, ONESTOPBIT), CS7 | PARENB, INPCK | PARMRK},
      {"odd", MakeDcb(19200, 0x0001, 8, ODDPARITY, ONESTOPBIT), CS8 | PARENB | PARODD, 0},
      {"mark", MakeDcb(4800, 0x0001, 7, MARKPARITY, ONESTOPBIT), CS7 | PARENB | CMSPAR | PARODD, 0},
      {"space", MakeDcb(4800, 0x0001, 7, SPACEPARITY, TWOSTOPBITS), CS7 | PARENB | CMSPAR | CSTOPB, 0},
      {"RTS/CTS handshake (0x2005)", MakeDcb(115200, 0x2005, 8, NOPARITY, ONESTOPBIT), CS8 | CRTSCTS, 0},
      {"CTS output flow alone", MakeDcb(9600, dcb::fBinary | dcb::fOutxCtsFlow, 8, NOPARITY, ONESTOPBIT), CS8 | CRTSCTS,
       0},
      {"RTS handshake alone", MakeDcb(9600, dcb::fBinary | RtsHandshake, 8, NOPARITY, ONESTOPBIT), CS8 | CRTSCTS, 0},
      {"XON/XOFF (0x0303)", MakeDcb(57600, 0x0303, 8, EVENPARITY, ONESTOPBIT), CS8 | PARENB,
       INPCK | PARMRK | IXON | IXOFF},
      {"XON only", MakeDcb(2400, dcb::fBinary | dcb::fOutX, 8, NOPARITY, ONESTOPBIT), CS8, IXON},
      {"XOFF only", MakeDcb(2400, dcb::fBinary | dcb::fInX, 8, NOPARITY, ONESTOPBIT), CS8, IXOFF},
      {"lowest rate of the table", MakeDcb(300, 0x0001, 8, NOPARITY, ONESTOPBIT), CS8, 0},
      {"14400: in the rate table, no Bxxx constant", MakeDcb(14400, 0x0001, 8, NOPARITY, ONESTOPBIT), CS8, 0},
      {"back to a standard rate after 14400", MakeDcb(38400, 0x0001, 8, NOPARITY, ONESTOPBIT), CS8, 0},
      {"56000", MakeDcb(56000, 0x0001, 8, NOPARITY, ONESTOPBIT), CS8, 0},
      {"a standard rate outside the table", MakeDcb(230400, 0x0001, 8, NOPARITY, ONESTOPBIT), CS8, 0},
      {"110", MakeDcb(110, 0x0001, 8, NOPARITY, ONESTOPBIT), CS8, 0},
  };
  // A pty keeps every bit but these two: it always runs 8 data bits without parity.
  constexpr tcflag_t PtyForces = CSIZE | PARENB;
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The mapping itself, in full.
    termios mapped = Attributes();
    // Starts at 1 so that a mapping which forgets to set it is noticed: the check below would then
    // compare 1 with the case's rate.
    std::uint32_t customRate = 1;
    ASSERT_EQ(posix::MapDcb(c.dcb, mapped, customRate), 0);
    EXPECT_EQ(mapped.c_cflag & ControlBits, c.control);
    EXPECT_EQ(mapped.c_iflag & InputBits, c.input);
    // A custom rate of 0 means that the termios speed fields carry the rate, the same for both
    // directions. Any other value travels beside the termios and must be the Dcb's own rate, such
    // as 14400.
    if (customRate == 0) {
      EXPECT_EQ(cfgetospeed(&mapped), cfgetispeed(&mapped));
    } else {
      EXPECT_EQ(customRate, c.dcb.BaudRate);
    }

    // What reaches the tty.
    ASSERT_TRUE(comm.SetCommState(handle, c.dcb)) << comm.FormatMessageA(comm.GetLastError());
    const termios t = Attributes();
    // For 7E1 the mapping above had to give CS7 | PARENB. Both fall under PtyForces, so here 0 is
    // compared with 0, and the case still proves its INPCK | PARMRK in the next check.
    EXPECT_EQ(t.c_cflag & ControlBits & ~PtyForces, c.control & ~PtyForces);
    EXPECT_EQ(t.c_iflag & InputBits, c.input);
    EXPECT_EQ(Speed(), c.dcb.BaudRate);
    // 17 and 19 are the usual XON and XOFF characters, DC1 and DC3. They matter only while a flow
    // control bit is on.
    if ((c.input & (IXON | IXOFF)) != 0) {
      EXPECT_EQ(t.c_cc[VSTART], 17);
      EXPECT_EQ(t.c_cc[VSTOP], 19);
    }
    // Raw mode survives every setting; a break never turns into a flush.
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
    EXPECT_EQ(t.c_iflag & (BRKINT | IGNBRK | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // With VMIN and VTIME both 0, read() returns at once with what is queued, even if that is
    // nothing. The port's reads depend on this to not block.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
  }
}

TEST_F(CommPosixState, RefusedSettingsLeaveTheLineAsItWas) {
  // No case may change this line, so one snapshot taken before the loop serves for all of them.
  ASSERT_TRUE(comm.SetCommState(handle, MakeDcb(9600, 0x0001, 8, NOPARITY, TWOSTOPBITS)));
  Dcb sameXonXoff = MakeDcb(9600, 0x0301, 8, NOPARITY, ONESTOPBIT);
  // Flow control is on in both directions here. With one character for both, stop could not be
  // told from go.
  sameXonXoff.XoffChar = sameXonXoff.XonChar;
  struct RefusedSettingsCase {
    const char* what;
    Dcb dcb;
    // Two codes are told apart: EINVAL for values that make no valid setting, ENOTSUP for a valid
    // request that the system cannot meet.
    int code;
    const char* text;
  };
  constexpr int Invalid = EINVAL;
  const char* const invalidText = "Invalid argument";
  const RefusedSettingsCase cases[] = {
      {"rate not in any table", MakeDcb(12345, 0x0001, 8, NOPARITY, ONESTOPBIT), Invalid, invalidText},
      {"rate 0 would hang up", MakeDcb(0, 0x0001, 8, NOPARITY, ONESTOPBIT), Invalid, invalidText},
      {"5 data bits", MakeDcb(9600, 0x0001, 5, NOPARITY, ONESTOPBIT), Invalid, invalidText},
      {"6 data bits", MakeDcb(9600, 0x0001, 6, NOPARITY, ONESTOPBIT), Invalid, invalidText},
      {"9 data bits", MakeDcb(9600, 0x0001, 9, NOPARITY, ONESTOPBIT), Invalid, invalidText},
      {"unknown parity", MakeDcb(9600, 0x0001, 8, 5, ONESTOPBIT), Invalid, invalidText},
      {"one and a half stop bits", MakeDcb(9600, 0x0001, 8, NOPARITY, ONE5STOPBITS), Invalid, invalidText},
      {"unknown stop bits", MakeDcb(9600, 0x0001, 8, NOPARITY, 3), Invalid, invalidText},
      {"XON and XOFF the same character", sameXonXoff, Invalid, invalidText},
      // Linux has no DTR/DSR flow control: a line without the flow control asked for must
      // not pass for one with it.
      {"DTR/DSR handshake (0x0029)",
       MakeDcb(9600, dcb::fBinary | dcb::fOutxDsrFlow | DtrHandshake, 8, NOPARITY, TWOSTOPBITS), ENOTSUP,
       "Operation not supported"},
      {"DTR/DSR handshake with parity check (0x002B)", MakeDcb(9600, 0x002B, 8, NOPARITY, TWOSTOPBITS), ENOTSUP,
       "Operation not supported"},
      {"DSR output flow alone", MakeDcb(9600, dcb::fBinary | dcb::fOutxDsrFlow, 8, NOPARITY, TWOSTOPBITS), ENOTSUP,
       "Operation not supported"},
      {"DTR handshake alone", MakeDcb(9600, dcb::fBinary | DtrHandshake, 8, NOPARITY, TWOSTOPBITS), ENOTSUP,
       "Operation not supported"},
  };
  const termios before = Attributes();
  for (const RefusedSettingsCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as a copy of the tty's attributes, so the memcmp shows that a failed mapping leaves
    // its output untouched, without half of the new setting in it.
    termios mapped = before;
    std::uint32_t customRate = 0;
    EXPECT_EQ(posix::MapDcb(c.dcb, mapped, customRate), c.code);
    EXPECT_EQ(std::memcmp(&mapped, &before, sizeof before), 0);
    EXPECT_FALSE(comm.SetCommState(handle, c.dcb));
    EXPECT_EQ(comm.GetLastError(), static_cast<std::uint32_t>(c.code));
    EXPECT_EQ(comm.FormatMessageA(comm.GetLastError()), c.text);
    const termios after = Attributes();
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    // The control characters are compared too, because XON and XOFF live there and not in the flag
    // words.
    EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc), 0);
    // The rate needs a look of its own, since the flags compared above need not tell two custom
    // rates apart.
    EXPECT_EQ(Speed(), 9600u);
  }
}

TEST_F(CommPosixState, SetupAndTimeoutsAreAccepted) {
  EXPECT_TRUE(comm.SetupComm(handle, 1024, 1024));
  // Sizes of 0 are no error either.
  EXPECT_TRUE(comm.SetupComm(handle, 0, 0));
  EXPECT_TRUE(comm.SetCommTimeouts(handle, CommTimeouts{0xFFFFFFFF, 0, 0, 0, 10000}));
}

}  // namespace
}  // namespace kup::platform::test
