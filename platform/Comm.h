#pragma once
// The operating system's serial calls, one method per call of the serial component's
// interface table, with the same argument meaning. CommPosix (termios) and CommWin32
// (kernel32) implement it; tests use a recording fake.
//
// Every failing call leaves its error code for GetLastError() of the calling thread,
// taken at the point of failure (errno or the system's own last error).
#include <cstdint>
#include <string>

#include "platform/CommTypes.h"

namespace kup::platform {

class Comm {
 public:
  virtual ~Comm() = default;

  // Opens the port "COMn" (or a device path) for exclusive overlapped use.
  // InvalidHandle on failure.
  virtual Handle CreateFileA(const std::string& portName) = 0;
  virtual bool SetupComm(Handle h, std::uint32_t inQueue, std::uint32_t outQueue) = 0;
  virtual bool SetCommState(Handle h, const Dcb& dcb) = 0;
  virtual bool SetCommTimeouts(Handle h, const CommTimeouts& timeouts) = 0;
  virtual bool SetCommMask(Handle h, std::uint32_t mask) = 0;
  // Blocks until an event of the port's mask occurs; ends at once when the mask is
  // cleared (true with mask 0, or false) or the port fails (false). Refused (false) when
  // the mask is empty as the wait begins.
  virtual bool WaitCommEvent(Handle h, std::uint32_t& mask) = 0;
  virtual bool EscapeCommFunction(Handle h, std::uint32_t function) = 0;
  virtual bool SetCommBreak(Handle h) = 0;
  virtual bool ClearCommBreak(Handle h) = 0;
  virtual bool PurgeComm(Handle h, std::uint32_t flags) = 0;
  virtual bool ClearCommError(Handle h, std::uint32_t& errors, ComStat& stat) = 0;
  virtual bool GetCommModemStatus(Handle h, std::uint32_t& status) = 0;
  // false with GetLastError() == ErrorIoPending() means the transfer goes on and
  // ov.hEvent is signalled when it completes; any other false is a refusal.
  virtual bool ReadFile(Handle h, void* buffer, std::uint32_t count, std::uint32_t& transferred, Overlapped& ov) = 0;
  virtual bool WriteFile(Handle h, const void* buffer, std::uint32_t count, std::uint32_t& transferred,
                         Overlapped& ov) = 0;
  // The outcome of a transfer that went into progress, once its event was signalled.
  virtual bool GetOverlappedResult(Handle h, Overlapped& ov, std::uint32_t& transferred) = 0;
  // Ends a transfer that went into progress and waits until its buffer is free again.
  virtual bool CancelIo(Handle h, Overlapped& ov) = 0;
  virtual bool CloseHandle(Handle h) = 0;

  virtual EventHandle CreateEventA(bool manualReset, bool initialState) = 0;
  virtual std::uint32_t WaitForSingleObject(EventHandle event, std::uint32_t milliseconds) = 0;
  virtual bool SetEvent(EventHandle event) = 0;
  virtual bool ResetEvent(EventHandle event) = 0;
  virtual bool CloseEvent(EventHandle event) = 0;

  virtual void Sleep(std::uint32_t milliseconds) = 0;
  virtual std::uint32_t GetLastError() = 0;
  // The system's message text for an error code, trimmed of trailing blanks,
  // control characters and full stops, at most 256 characters.
  virtual std::string FormatMessageA(std::uint32_t code) = 0;
  // The code GetLastError() gives for "transfer in progress" (ERROR_IO_PENDING).
  virtual std::uint32_t ErrorIoPending() const = 0;
  // The code for a transfer that ran out of time: what a write that completed with fewer
  // characters than asked is reported as.
  virtual std::uint32_t ErrorTimeout() const = 0;
};

// The backend of the system the program runs on.
Comm& SystemComm();

// Trims a system message as the error dialog shows it: at most 256 characters, then
// trailing blanks, control characters and full stops removed.
std::string TrimSystemText(std::string text);

}  // namespace kup::platform
