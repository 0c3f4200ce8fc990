#pragma once
// Our own records for the serial calls, laid out field for field like the system's
// DCB, COMMTIMEOUTS, COMSTAT and OVERLAPPED, so that the Win32 backend can copy them across.
//
// The constants below carry the names of <windows.h>'s macros (EV_RXCHAR, WAIT_TIMEOUT, ...),
// so that the code reads like the serial calls it stands for. A macro of such a name defined
// before this header would be expanded inside these declarations: said here, in words, rather
// than as syntax errors deep in the file. After this header, both spellings mean one value.
#if defined(_WINDOWS_) || defined(EV_RXCHAR) || defined(WAIT_TIMEOUT) || defined(INFINITE) || defined(NOPARITY)
#error \
    "include platform/CommTypes.h (or a header of ours that includes it) before <windows.h>: its constants share names with the system's macros"
#else

#include <cstdint>

namespace kup::platform {

// A port handle. On POSIX the file descriptor, on Windows the HANDLE value.
using Handle = std::intptr_t;
inline constexpr Handle InvalidHandle = -1;

// An event object made by CreateEventA; 0 is "none".
using EventHandle = std::intptr_t;

struct Dcb {
  std::uint32_t DCBlength = 0;
  std::uint32_t BaudRate = 0;
  std::uint32_t Flags = 0;  // the packed fBinary..fAbortOnError bit field, written whole
  std::uint16_t wReserved = 0;
  std::uint16_t XonLim = 0;
  std::uint16_t XoffLim = 0;
  std::uint8_t ByteSize = 0;
  std::uint8_t Parity = 0;
  std::uint8_t StopBits = 0;
  char XonChar = 0;
  char XoffChar = 0;
  char ErrorChar = 0;
  char EofChar = 0;
  char EvtChar = 0;
  std::uint16_t wReserved1 = 0;
};

// Bits of Dcb::Flags.
namespace dcb {
inline constexpr std::uint32_t fBinary = 1u << 0;
inline constexpr std::uint32_t fParity = 1u << 1;
inline constexpr std::uint32_t fOutxCtsFlow = 1u << 2;
inline constexpr std::uint32_t fOutxDsrFlow = 1u << 3;
inline constexpr std::uint32_t fDtrControlShift = 4;  // 2 bits
inline constexpr std::uint32_t fDsrSensitivity = 1u << 6;
inline constexpr std::uint32_t fTXContinueOnXoff = 1u << 7;
inline constexpr std::uint32_t fOutX = 1u << 8;
inline constexpr std::uint32_t fInX = 1u << 9;
inline constexpr std::uint32_t fErrorChar = 1u << 10;
inline constexpr std::uint32_t fNull = 1u << 11;
inline constexpr std::uint32_t fRtsControlShift = 12;  // 2 bits
inline constexpr std::uint32_t fAbortOnError = 1u << 14;
inline constexpr std::uint32_t DTR_CONTROL_HANDSHAKE = 2;
inline constexpr std::uint32_t RTS_CONTROL_HANDSHAKE = 2;
}  // namespace dcb

inline constexpr std::uint8_t NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4;
inline constexpr std::uint8_t ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;

struct CommTimeouts {
  std::uint32_t ReadIntervalTimeout = 0;
  std::uint32_t ReadTotalTimeoutMultiplier = 0;
  std::uint32_t ReadTotalTimeoutConstant = 0;
  std::uint32_t WriteTotalTimeoutMultiplier = 0;
  std::uint32_t WriteTotalTimeoutConstant = 0;
};

struct ComStat {
  std::uint32_t Flags = 0;  // fCtsHold..fTxim
  std::uint32_t cbInQue = 0;
  std::uint32_t cbOutQue = 0;
};

struct Overlapped {
  std::uintptr_t Internal = 0;
  std::uintptr_t InternalHigh = 0;
  std::uint32_t Offset = 0;
  std::uint32_t OffsetHigh = 0;
  EventHandle hEvent = 0;
};

// Line events (SetCommMask, WaitCommEvent).
inline constexpr std::uint32_t EV_RXCHAR = 0x0001;
inline constexpr std::uint32_t EV_RXFLAG = 0x0002;
inline constexpr std::uint32_t EV_TXEMPTY = 0x0004;
inline constexpr std::uint32_t EV_CTS = 0x0008;
inline constexpr std::uint32_t EV_DSR = 0x0010;
inline constexpr std::uint32_t EV_RLSD = 0x0020;
inline constexpr std::uint32_t EV_BREAK = 0x0040;
inline constexpr std::uint32_t EV_ERR = 0x0080;
inline constexpr std::uint32_t EV_RING = 0x0100;

// EscapeCommFunction.
inline constexpr std::uint32_t SETRTS = 3, CLRRTS = 4, SETDTR = 5, CLRDTR = 6;

// PurgeComm.
inline constexpr std::uint32_t PURGE_TXABORT = 0x1, PURGE_RXABORT = 0x2, PURGE_TXCLEAR = 0x4, PURGE_RXCLEAR = 0x8;

// ClearCommError's error word.
inline constexpr std::uint32_t CE_RXOVER = 0x1, CE_OVERRUN = 0x2, CE_RXPARITY = 0x4, CE_FRAME = 0x8, CE_BREAK = 0x10;

// GetCommModemStatus.
inline constexpr std::uint32_t MS_CTS_ON = 0x10, MS_DSR_ON = 0x20, MS_RING_ON = 0x40, MS_RLSD_ON = 0x80;

// WaitForSingleObject.
inline constexpr std::uint32_t WAIT_OBJECT_0 = 0;
inline constexpr std::uint32_t WAIT_TIMEOUT = 258;
inline constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFF;
inline constexpr std::uint32_t INFINITE = 0xFFFFFFFF;

}  // namespace kup::platform

#endif
