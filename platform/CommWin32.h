#pragma once
// What the Win32 backend shows of itself beyond Comm: the system's device-control block as
// it is after a Dcb has been copied into it, read back through the system's own named
// members. It lets a test hold our flag bits against <windows.h> without including it.
// Defined in CommWin32.cpp, so it exists in Windows builds only.
#include <cstdint>

#include "platform/CommTypes.h"

namespace kup::platform {

struct SystemDcbView {
  std::uint32_t size = 0;  // sizeof the system's record
  std::uint32_t DCBlength = 0;
  std::uint32_t BaudRate = 0;
  std::uint32_t flagWord = 0;  // the 32 bits after BaudRate, as the system lays them out
  std::uint32_t fBinary = 0;
  std::uint32_t fParity = 0;
  std::uint32_t fOutxCtsFlow = 0;
  std::uint32_t fOutxDsrFlow = 0;
  std::uint32_t fDtrControl = 0;
  std::uint32_t fDsrSensitivity = 0;
  std::uint32_t fTXContinueOnXoff = 0;
  std::uint32_t fOutX = 0;
  std::uint32_t fInX = 0;
  std::uint32_t fErrorChar = 0;
  std::uint32_t fNull = 0;
  std::uint32_t fRtsControl = 0;
  std::uint32_t fAbortOnError = 0;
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
};

// Copies dcb into the system's record exactly as SetCommState does, then reads it back.
SystemDcbView ViewAsSystemDcb(const Dcb& dcb);

}  // namespace kup::platform
