/*
 * Turns a serial port's Dcb into termios settings and puts them on a tty. The work is split so
 * that validation and bit mapping happen purely in memory in MapDcb, while ApplyDcb wraps it
 * between reading the tty's current settings and writing the new ones. Both the plain raw open and
 * the mapping start from the same raw baseline, MakeRaw, and flow control and parity checking are
 * switched on over it.
 */
#include "platform/posix/Termios.h"

#include <termios.h>

#include <cerrno>

#include "platform/posix/LineSpeed.h"

namespace kup::platform::posix {
namespace {

struct RateEntry {
  std::uint32_t rate;
  speed_t code;  // B0 where the C library has no constant: set through termios2
};

// The standard rates, and those of the Windows rate table that have no Bxxx constant.
constexpr RateEntry Rates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {14400, B0},         {19200, B19200},
    {38400, B38400},     {56000, B0},         {57600, B57600},     {115200, B115200},   {128000, B0},
    {230400, B230400},   {256000, B0},        {460800, B460800},   {500000, B500000},   {576000, B576000},
    {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

const RateEntry* FindRate(std::uint32_t rate) {
  for (const RateEntry& entry : Rates) {
    if (entry.rate == rate) {
      return &entry;
    }
  }
  return nullptr;
}

void MakeRaw(termios& t) {
  cfmakeraw(&t);
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | INPCK | IXON | IXOFF | IXANY);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CRTSCTS | CSTOPB);
  // With both at zero, read returns what is queued, or 0 when nothing is; that 0 means no data
  // yet, not end of file.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

bool CharacterSize(std::uint8_t byteSize, tcflag_t& bits) {
  switch (byteSize) {
    case 7:
      bits = CS7;
      return true;
    case 8:
      bits = CS8;
      return true;
    default:
      return false;
  }
}

bool ParityBits(std::uint8_t parity, tcflag_t& bits) {
  switch (parity) {
    case NOPARITY:
      bits = 0;
      return true;
    case ODDPARITY:
      bits = PARENB | PARODD;
      return true;
    case EVENPARITY:
      bits = PARENB;
      return true;
    // CMSPAR makes the parity bit constant; PARODD then picks its value, 1 for mark and 0 for
    // space.
    case MARKPARITY:
      bits = PARENB | CMSPAR | PARODD;
      return true;
    case SPACEPARITY:
      bits = PARENB | CMSPAR;
      return true;
    default:
      return false;
  }
}

bool StopBits(std::uint8_t stopBits, tcflag_t& bits) {
  switch (stopBits) {
    case ONESTOPBIT:
      bits = 0;
      return true;
    case TWOSTOPBITS:
      bits = CSTOPB;
      return true;
    default:
      return false;  // ONE5STOPBITS has no termios counterpart
  }
}

}  // namespace

int SetRawMode(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    return errno;
  }
  MakeRaw(t);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    return errno;
  }
  return 0;
}

int MapDcb(const Dcb& dcb, termios& t, std::uint32_t& customRate) {
  const RateEntry* rate = FindRate(dcb.BaudRate);
  tcflag_t size = 0;
  tcflag_t parity = 0;
  tcflag_t stop = 0;
  if (rate == nullptr || !CharacterSize(dcb.ByteSize, size) || !ParityBits(dcb.Parity, parity) ||
      !StopBits(dcb.StopBits, stop)) {
    return EINVAL;
  }
  const bool outX = (dcb.Flags & dcb::fOutX) != 0;
  const bool inX = (dcb.Flags & dcb::fInX) != 0;
  // Equal characters matter only while a handshake is on; with both flags clear, a Dcb holding 0
  // for both passes.
  if ((outX || inX) && dcb.XonChar == dcb.XoffChar) {
    return EINVAL;
  }
  const std::uint32_t dtrControl = (dcb.Flags >> dcb::fDtrControlShift) & 3u;
  if ((dcb.Flags & dcb::fOutxDsrFlow) != 0 || dtrControl == dcb::DTR_CONTROL_HANDSHAKE) {
    return ENOTSUP;
  }
  const std::uint32_t rtsControl = (dcb.Flags >> dcb::fRtsControlShift) & 3u;
  // termios has one flag for both directions, so asking for either CTS or RTS flow turns on both.
  const bool ctsFlow = (dcb.Flags & dcb::fOutxCtsFlow) != 0 || rtsControl == dcb::RTS_CONTROL_HANDSHAKE;

  // Work on a copy, so that t stays untouched even if setting the speed fails below.
  termios mapped = t;
  MakeRaw(mapped);
  // MakeRaw leaves CS8 set. These are fields to be replaced, not added to: CS7 ORed onto CS8 would
  // still be 8 bits.
  mapped.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  mapped.c_cflag |= size | parity | stop;
  if (ctsFlow) {
    mapped.c_cflag |= CRTSCTS;
  }
  // A byte with a parity error then arrives as 0xFF 0x00 and the byte, and a genuine 0xFF arrives
  // doubled, so the reader must decode both.
  if ((dcb.Flags & dcb::fParity) != 0) {
    mapped.c_iflag |= INPCK | PARMRK;
  }
  if (outX) {
    mapped.c_iflag |= IXON;
  }
  if (inX) {
    mapped.c_iflag |= IXOFF;
  }
  mapped.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  mapped.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  // A rate without constant keeps the current speed bits here and is set afterwards.
  customRate = rate->code == B0 ? rate->rate : 0;
  // B0 must not reach cfsetospeed, where it means hang up. So 9600 sets B9600 and customRate 0,
  // while 14400 skips this and returns customRate 14400.
  if (rate->code != B0 && (cfsetispeed(&mapped, rate->code) != 0 || cfsetospeed(&mapped, rate->code) != 0)) {
    return errno;
  }
  t = mapped;
  return 0;
}

int ApplyDcb(int fd, const Dcb& dcb) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    return errno;
  }
  std::uint32_t customRate = 0;
  if (const int code = MapDcb(dcb, t, customRate); code != 0) {
    return code;
  }
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    return errno;
  }
  // The custom rate goes last: tcsetattr writes the old speed still held in t and would undo it.
  return customRate != 0 ? SetLineSpeed(fd, customRate) : 0;
}

}  // namespace kup::platform::posix
