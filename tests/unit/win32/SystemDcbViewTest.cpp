// Our Dcb against the system's DCB: every flag constant must land in the bit field of the
// same name, and the system's packing of those fields must give back our flag word.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CommTypes.h"
#include "platform/win32/SystemDcbView.h"

namespace kup::platform {
namespace {

// Keeps the thirteen named fields of a view apart from the view itself. Each member starts at 0,
// so a designated initialiser names just the fields a case expects to be set.
struct Members {
  std::uint32_t fBinary = 0, fParity = 0, fOutxCtsFlow = 0, fOutxDsrFlow = 0, fDtrControl = 0, fDsrSensitivity = 0,
                fTXContinueOnXoff = 0, fOutX = 0, fInX = 0, fErrorChar = 0, fNull = 0, fRtsControl = 0,
                fAbortOnError = 0;
};

// The braces fill Members by position, not by name: the order here must stay the order of its
// declaration, or two fields trade places unnoticed by the compiler.
Members MembersOf(const SystemDcbView& v) {
  return {v.fBinary, v.fParity, v.fOutxCtsFlow, v.fOutxDsrFlow, v.fDtrControl, v.fDsrSensitivity, v.fTXContinueOnXoff,
          v.fOutX,   v.fInX,    v.fErrorChar,   v.fNull,        v.fRtsControl, v.fAbortOnError};
}

// The comparison goes through this text instead of an operator==, so that one failed expectation
// shows all thirteen fields by name and a bit that landed in the neighbouring field can be read
// off.
std::string Describe(const Members& m) {
  return "fBinary=" + std::to_string(m.fBinary) + " fParity=" + std::to_string(m.fParity) +
         " fOutxCtsFlow=" + std::to_string(m.fOutxCtsFlow) + " fOutxDsrFlow=" + std::to_string(m.fOutxDsrFlow) +
         " fDtrControl=" + std::to_string(m.fDtrControl) + " fDsrSensitivity=" + std::to_string(m.fDsrSensitivity) +
         " fTXContinueOnXoff=" + std::to_string(m.fTXContinueOnXoff) + " fOutX=" + std::to_string(m.fOutX) +
         " fInX=" + std::to_string(m.fInX) + " fErrorChar=" + std::to_string(m.fErrorChar) +
         " fNull=" + std::to_string(m.fNull) + " fRtsControl=" + std::to_string(m.fRtsControl) +
         " fAbortOnError=" + std::to_string(m.fAbortOnError);
}

struct FlagCase {
  const char* what;
  std::uint32_t flags;
  // Fields a case leaves out are expected to be 0, so a flag that spills into a second field fails
  // as well.
  Members expected;
};

TEST(SystemDcbView, EachFlagAndTheComponentsFlagWordsLandInTheirNamedBitFields) {
  // The two control fields are two bits wide, so their cases shift a value into place. In 0x2005,
  // bit 0 is fBinary, bit 2 is fOutxCtsFlow, and 0x2000 is 2 << 12, fRtsControl = 2. In 0x0029,
  // bit 3 is fOutxDsrFlow and 0x20 is 2 << 4, fDtrControl = 2.
  const std::vector<FlagCase> cases = {
      {"fBinary", dcb::fBinary, Members{.fBinary = 1}},
      {"fParity", dcb::fParity, Members{.fParity = 1}},
      {"fOutxCtsFlow", dcb::fOutxCtsFlow, Members{.fOutxCtsFlow = 1}},
      {"fOutxDsrFlow", dcb::fOutxDsrFlow, Members{.fOutxDsrFlow = 1}},
      {"DTR enable", 1u << dcb::fDtrControlShift, Members{.fDtrControl = 1}},
      {"DTR handshake", dcb::DTR_CONTROL_HANDSHAKE << dcb::fDtrControlShift, Members{.fDtrControl = 2}},
      {"fDsrSensitivity", dcb::fDsrSensitivity, Members{.fDsrSensitivity = 1}},
      {"fTXContinueOnXoff", dcb::fTXContinueOnXoff, Members{.fTXContinueOnXoff = 1}},
      {"fOutX", dcb::fOutX, Members{.fOutX = 1}},
      {"fInX", dcb::fInX, Members{.fInX = 1}},
      {"fErrorChar", dcb::fErrorChar, Members{.fErrorChar = 1}},
      {"fNull", dcb::fNull, Members{.fNull = 1}},
      {"RTS handshake", dcb::RTS_CONTROL_HANDSHAKE << dcb::fRtsControlShift, Members{.fRtsControl = 2}},
      {"RTS toggle", 3u << dcb::fRtsControlShift, Members{.fRtsControl = 3}},
      {"fAbortOnError", dcb::fAbortOnError, Members{.fAbortOnError = 1}},
      // The words the serial component writes, by flow mode and parity check.
      {"none", 0x0001, Members{.fBinary = 1}},
      {"none, parity", 0x0003, Members{.fBinary = 1, .fParity = 1}},
      {"RTS/CTS", 0x2005, Members{.fBinary = 1, .fOutxCtsFlow = 1, .fRtsControl = 2}},
      {"RTS/CTS, parity", 0x2007, Members{.fBinary = 1, .fParity = 1, .fOutxCtsFlow = 1, .fRtsControl = 2}},
      {"DTR/DSR", 0x0029, Members{.fBinary = 1, .fOutxDsrFlow = 1, .fDtrControl = 2}},
      {"DTR/DSR, parity", 0x002B, Members{.fBinary = 1, .fParity = 1, .fOutxDsrFlow = 1, .fDtrControl = 2}},
      {"XON/XOFF", 0x0301, Members{.fBinary = 1, .fOutX = 1, .fInX = 1}},
      {"XON/XOFF, parity", 0x0303, Members{.fBinary = 1, .fParity = 1, .fOutX = 1, .fInX = 1}},
  };
  for (const FlagCase& c : cases) {
    Dcb ours;
    ours.Flags = c.flags;
    const SystemDcbView view = ViewAsSystemDcb(ours);
    EXPECT_EQ(Describe(MembersOf(view)), Describe(c.expected)) << c.what;
    // The way back is checked on its own: the first expectation reads the fields by name, this one
    // the whole word, where a bit outside the named fields would show too.
    EXPECT_EQ(view.record.Flags, c.flags) << c.what << ": the system packs the fields elsewhere";
  }
}

// The named fields end with fAbortOnError at bit 14; 0xFFFF8000 sets the 17 bits above it. With
// fBinary added, 0xFFFF8001 goes in and just 0x0001 may come out.
TEST(SystemDcbView, ReservedUpperBitsNeverReachTheSystem) {
  Dcb ours;
  ours.Flags = 0xFFFF8000u | dcb::fBinary;
  const SystemDcbView view = ViewAsSystemDcb(ours);
  EXPECT_EQ(view.record.Flags, dcb::fBinary);
  EXPECT_EQ(view.fBinary, 1u);
  // The field right below the reserved bits must not pick up one of them.
  EXPECT_EQ(view.fAbortOnError, 0u);
}

// The values all differ, so two fields swapped in the copy cannot pass.
TEST(SystemDcbView, EveryOtherFieldIsCopiedAsItIs) {
  Dcb ours;
  ours.DCBlength = 28;
  ours.BaudRate = 115200;
  ours.wReserved = 0x1234;
  ours.XonLim = 341;
  ours.XoffLim = 21845;
  ours.ByteSize = 8;
  ours.Parity = SPACEPARITY;
  ours.StopBits = TWOSTOPBITS;
  ours.XonChar = 17;
  ours.XoffChar = 19;
  ours.ErrorChar = 63;
  ours.EofChar = 26;
  ours.EvtChar = 10;
  ours.wReserved1 = 0x5678;
  const SystemDcbView view = ViewAsSystemDcb(ours);
  // 28 bytes is the size of the Win32 DCB.
  EXPECT_EQ(view.size, 28u);
  const Dcb& back = view.record;
  EXPECT_EQ(back.DCBlength, 28u);
  EXPECT_EQ(back.BaudRate, 115200u);
  EXPECT_EQ(back.wReserved, 0x1234);
  EXPECT_EQ(back.XonLim, 341);
  EXPECT_EQ(back.XoffLim, 21845);
  EXPECT_EQ(back.ByteSize, 8);
  // Parity and StopBits were set by constant and are compared with plain numbers, which pins
  // SPACEPARITY to 4 and TWOSTOPBITS to 2.
  EXPECT_EQ(back.Parity, 4);
  EXPECT_EQ(back.StopBits, 2);
  EXPECT_EQ(back.XonChar, 17);
  EXPECT_EQ(back.XoffChar, 19);
  EXPECT_EQ(back.ErrorChar, 63);
  EXPECT_EQ(back.EofChar, 26);
  EXPECT_EQ(back.EvtChar, 10);
  EXPECT_EQ(back.wReserved1, 0x5678);
}

}  // namespace
}  // namespace kup::platform
