#pragma once
// What the Win32 backend shows of itself beyond Comm: the system's device-control block as
// it is after a Dcb has been copied into it, read back through the system's own named
// members. It lets a test hold our flag bits against <windows.h> without including it.
// Defined in win32/Comm.cpp, so it exists in Windows builds only.
#include <cstdint>

#include "platform/CommTypes.h"

namespace kup::platform {

struct SystemDcbView {
  std::uint32_t size = 0;  // sizeof the system's record
  // Every field read back from the system's record; Flags is the 32-bit word after
  // BaudRate as the system packs its bit fields into it.
  Dcb record;
  // The bit fields, each read through its own name.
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
};

// Copies dcb into the system's record exactly as SetCommState does, then reads it back.
SystemDcbView ViewAsSystemDcb(const Dcb& dcb);

}  // namespace kup::platform
