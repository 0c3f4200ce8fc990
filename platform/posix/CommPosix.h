#pragma once
// The serial calls on termios. A handle is the tty's file descriptor; reads and writes are
// synchronous and never left pending (a write ends when its bytes have left the line), and
// line events come from poll() on the tty and a wake-up that SetCommMask and CloseHandle use
// to end a wait.
//
// Declared here once, defined by what the calls do: Comm.cpp (the backend, the last error,
// event objects, texts), CommOpen.cpp (open and close), CommState.cpp (settings),
// CommLines.cpp (line events, modem lines, break), CommTransfer.cpp (reads, writes, queues).
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/Comm.h"
#include "platform/CommTypes.h"
#include "platform/posix/Events.h"
#include "platform/posix/Port.h"

namespace kup::platform::posix {

class CommPosix final : public Comm {
 public:
  Handle CreateFileA(const std::string& portName) override;
  bool SetupComm(Handle h, std::uint32_t inQueue, std::uint32_t outQueue) override;
  bool SetCommState(Handle h, const Dcb& dcb) override;
  bool SetCommTimeouts(Handle h, const CommTimeouts& timeouts) override;
  bool SetCommMask(Handle h, std::uint32_t mask) override;
  bool WaitCommEvent(Handle h, std::uint32_t& mask) override;
  bool EscapeCommFunction(Handle h, std::uint32_t function) override;
  bool SetCommBreak(Handle h) override;
  bool ClearCommBreak(Handle h) override;
  bool PurgeComm(Handle h, std::uint32_t flags) override;
  bool ClearCommError(Handle h, std::uint32_t& errors, ComStat& stat) override;
  bool GetCommModemStatus(Handle h, std::uint32_t& status) override;
  bool ReadFile(Handle h, void* buffer, std::uint32_t count, std::uint32_t& transferred, Overlapped& ov) override;
  bool WriteFile(Handle h, const void* buffer, std::uint32_t count, std::uint32_t& transferred,
                 Overlapped& ov) override;
  bool GetOverlappedResult(Handle h, Overlapped& ov, std::uint32_t& transferred) override;
  bool CancelIo(Handle h, Overlapped& ov) override;
  bool CloseHandle(Handle h) override;

  EventHandle CreateEventA(bool manualReset, bool initialState) override;
  std::uint32_t WaitForSingleObject(EventHandle event, std::uint32_t milliseconds) override;
  bool SetEvent(EventHandle event) override;
  bool ResetEvent(EventHandle event) override;
  bool CloseEvent(EventHandle event) override;

  void Sleep(std::uint32_t milliseconds) override;
  std::uint32_t GetLastError() override;
  std::string FormatMessageA(std::uint32_t code) override;
  std::uint32_t ErrorIoPending() const override;
  std::uint32_t ErrorTimeout() const override { return ETIMEDOUT; }

 private:
  // Keeps code as the calling thread's last error, and is false for the failed call to return.
  static bool Fail(int code);
  // The port behind h, or an empty use with EBADF as the last error.
  PortUse Use(Handle h);
  // The start of ReadFile and WriteFile: nothing transferred yet, the transfer's event reset
  // until it completes, and the port behind h.
  PortUse BeginTransfer(Handle h, Overlapped& ov, std::uint32_t& transferred);
  // Sets the transfer's event and counts as a completed request does on Windows.
  void Complete(Overlapped& ov, std::uint32_t transferred);
  bool Ioctl(Handle h, unsigned long request, int* argument = nullptr);

  posix::PortTable ports_;
  posix::EventTable events_;
};

}  // namespace kup::platform::posix
