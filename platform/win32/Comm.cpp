// The serial calls on Windows: kernel32, passed straight through on our own records. Four
// things are added: the open empties the port's queues; the event wait gets an overlapped
// record of its own; each thread keeps the code of its last failed call until it asks for
// it; and the mask and the event wait of each open port go through CommEventWait, so that a
// line without modem lines still gives the events it has instead of refusing every wait.
//
// Our headers come before <windows.h> on purpose: CommTypes.h names its constants like the
// system's macros (EV_RXCHAR, WAIT_TIMEOUT, ...) and stops the build if <windows.h> came
// first. After it, both spellings mean the same value.
#include "platform/win32/SystemDcbView.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Comm.h"
#include "platform/CommEventWait.h"
#include "platform/CommTypes.h"
#include "platform/PortNames.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/win32/SignalledOutcome.h"

namespace kup::platform {

namespace {

// Our Overlapped is the system's OVERLAPPED, member for member, so the caller's record is
// handed to the system as it is: the address stays where the caller keeps it for the whole
// transfer, hEvent is the real event, and the byte count of a transfer that completed later
// appears in InternalHigh, where the system puts it.
static_assert(sizeof(Overlapped) == sizeof(OVERLAPPED));
static_assert(alignof(Overlapped) == alignof(OVERLAPPED));
static_assert(offsetof(Overlapped, Internal) == offsetof(OVERLAPPED, Internal));
static_assert(offsetof(Overlapped, InternalHigh) == offsetof(OVERLAPPED, InternalHigh));
static_assert(offsetof(Overlapped, Offset) == offsetof(OVERLAPPED, Offset));
static_assert(offsetof(Overlapped, OffsetHigh) == offsetof(OVERLAPPED, OffsetHigh));
static_assert(offsetof(Overlapped, hEvent) == offsetof(OVERLAPPED, hEvent));
static_assert(sizeof(Overlapped::hEvent) == sizeof(HANDLE));
static_assert(sizeof(Handle) == sizeof(HANDLE));

// The component writes 28 into DCBlength; that must stay the system's size.
static_assert(sizeof(DCB) == 28);
static_assert(sizeof(Dcb) == sizeof(DCB));

OVERLAPPED* AsSystem(Overlapped& ov) { return reinterpret_cast<OVERLAPPED*>(&ov); }

HANDLE AsSystem(Handle h) { return reinterpret_cast<HANDLE>(h); }

Handle FromSystem(HANDLE h) { return reinterpret_cast<Handle>(h); }

// Member by member through the system's bit fields, so the copy never depends on how a
// compiler packs them. The reserved upper bits (fDummy2) stay 0, as the system wants them.
DCB ToSystem(const Dcb& ours) {
  DCB dcb;
  std::memset(&dcb, 0, sizeof dcb);
  dcb.DCBlength = ours.DCBlength;
  dcb.BaudRate = ours.BaudRate;
  const std::uint32_t f = ours.Flags;
  dcb.fBinary = (f & dcb::fBinary) != 0;
  dcb.fParity = (f & dcb::fParity) != 0;
  dcb.fOutxCtsFlow = (f & dcb::fOutxCtsFlow) != 0;
  dcb.fOutxDsrFlow = (f & dcb::fOutxDsrFlow) != 0;
  dcb.fDtrControl = (f >> dcb::fDtrControlShift) & 3u;
  dcb.fDsrSensitivity = (f & dcb::fDsrSensitivity) != 0;
  dcb.fTXContinueOnXoff = (f & dcb::fTXContinueOnXoff) != 0;
  dcb.fOutX = (f & dcb::fOutX) != 0;
  dcb.fInX = (f & dcb::fInX) != 0;
  dcb.fErrorChar = (f & dcb::fErrorChar) != 0;
  dcb.fNull = (f & dcb::fNull) != 0;
  dcb.fRtsControl = (f >> dcb::fRtsControlShift) & 3u;
  dcb.fAbortOnError = (f & dcb::fAbortOnError) != 0;
  dcb.wReserved = ours.wReserved;
  dcb.XonLim = ours.XonLim;
  dcb.XoffLim = ours.XoffLim;
  dcb.ByteSize = ours.ByteSize;
  dcb.Parity = ours.Parity;
  dcb.StopBits = ours.StopBits;
  dcb.XonChar = ours.XonChar;
  dcb.XoffChar = ours.XoffChar;
  dcb.ErrorChar = ours.ErrorChar;
  dcb.EofChar = ours.EofChar;
  dcb.EvtChar = ours.EvtChar;
  dcb.wReserved1 = ours.wReserved1;
  return dcb;
}

ComStat FromSystem(const COMSTAT& stat) {
  ComStat ours;
  ours.Flags = (stat.fCtsHold << 0) | (stat.fDsrHold << 1) | (stat.fRlsdHold << 2) | (stat.fXoffHold << 3) |
               (stat.fXoffSent << 4) | (stat.fEof << 5) | (stat.fTxim << 6);
  ours.cbInQue = stat.cbInQue;
  ours.cbOutQue = stat.cbOutQue;
  return ours;
}

// "COMn" opens the port it leads to (PortNames: the port map), through the device namespace:
// the plain name works for COM1..COM9 only.
std::string DeviceName(const std::string& portName) {
  const std::string device = PortDevice(portName);
  return ComPortNumberAnyCase(device) ? "\\\\.\\" + device : device;
}

// The code of the calling thread's last failed call, taken the moment it failed: what the
// program does between the failure and its report (allocations, locks, its own clean-up
// calls) may change the system's last error, never this one.
thread_local DWORD lastFailure = 0;

bool Check(BOOL ok) {
  if (!ok) lastFailure = ::GetLastError();
  return ok != FALSE;
}

// The system's code of the failure just now; never 0, which would read as success.
std::uint32_t Failure() {
  const DWORD code = ::GetLastError();
  return code != 0 ? code : ERROR_GEN_FAILURE;
}

// The system's mask and event-wait calls on one port, for CommEventWait.
class PortDriver final : public CommEventWait::Driver {
 public:
  explicit PortDriver(HANDLE port) : port_(port) {}

  std::uint32_t SetMask(std::uint32_t mask) override { return ::SetCommMask(port_, mask) ? 0 : Failure(); }

  // The port is open for overlapped use, and there a wait without a record of its own is
  // not allowed; the wait gets one, with its own event, and is waited for without a bound,
  // so it still blocks until an event comes or SetCommMask on another thread ends it.
  std::uint32_t Wait(std::uint32_t& events) override {
    OVERLAPPED ov;
    std::memset(&ov, 0, sizeof ov);
    ov.hEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!ov.hEvent) return Failure();
    DWORD happened = 0;
    std::uint32_t code = 0;
    if (!::WaitCommEvent(port_, &happened, &ov)) {
      code = Failure();
      if (code == ERROR_IO_PENDING) {
        DWORD unused = 0;
        if (::WaitForSingleObject(ov.hEvent, INFINITE) == WAIT_OBJECT_0) {
          code = SignalledOutcome(port_, ov, unused);
        } else {
          // The record and the mask live on this stack: the wait must be over before we leave.
          code = Failure();
          ::CancelIoEx(port_, &ov);
          ::GetOverlappedResult(port_, &ov, &unused, TRUE);
        }
      }
    }
    ::CloseHandle(ov.hEvent);
    if (code == 0) events = happened;
    return code;
  }

  std::uint32_t ModemStatus() override {
    DWORD status = 0;
    return ::GetCommModemStatus(port_, &status) ? 0 : Failure();
  }

 private:
  HANDLE port_;
};

class CommWin32 final : public Comm {
 public:
  Handle CreateFileA(const std::string& portName) override {
    const HANDLE h = ::CreateFileA(DeviceName(portName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      lastFailure = ::GetLastError();
      return InvalidHandle;
    }
    if (::GetFileType(h) != FILE_TYPE_CHAR) {
      // A file or a pipe under a port's name must never be written to as a line. Refused
      // with what every serial call on it would say.
      ::CloseHandle(h);
      lastFailure = ERROR_INVALID_FUNCTION;
      return InvalidHandle;
    }
    // A port opened anew starts with empty queues, as the POSIX open leaves it (TCIOFLUSH):
    // what the device sent while nobody listened (a run cancelled before, a device powered
    // up early) must not answer this run. Windows' own driver starts so; Wine's keeps what
    // the line held. Part of the open, not a call of TSerial's: the component's open is the
    // same sequence on every system, and each backend hands it a port with nothing queued.
    if (!::PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR)) {
      const DWORD failure = ::GetLastError();
      ::CloseHandle(h);
      lastFailure = failure;
      return InvalidHandle;
    }
    std::lock_guard<std::mutex> lock(portsLock_);
    eventWaits_[FromSystem(h)] = std::make_shared<CommEventWait>(
        CommEventWait::Codes{ERROR_NOT_SUPPORTED, ERROR_OPERATION_ABORTED}, RetryPause, LongestPause);
    return FromSystem(h);
  }

  bool SetupComm(Handle h, std::uint32_t inQueue, std::uint32_t outQueue) override {
    return Check(::SetupComm(AsSystem(h), inQueue, outQueue));
  }

  bool SetCommState(Handle h, const Dcb& dcb) override {
    DCB system = ToSystem(dcb);
    return Check(::SetCommState(AsSystem(h), &system));
  }

  bool SetCommTimeouts(Handle h, const CommTimeouts& timeouts) override {
    COMMTIMEOUTS system;
    system.ReadIntervalTimeout = timeouts.ReadIntervalTimeout;
    system.ReadTotalTimeoutMultiplier = timeouts.ReadTotalTimeoutMultiplier;
    system.ReadTotalTimeoutConstant = timeouts.ReadTotalTimeoutConstant;
    system.WriteTotalTimeoutMultiplier = timeouts.WriteTotalTimeoutMultiplier;
    system.WriteTotalTimeoutConstant = timeouts.WriteTotalTimeoutConstant;
    return Check(::SetCommTimeouts(AsSystem(h), &system));
  }

  bool SetCommMask(Handle h, std::uint32_t mask) override {
    const std::shared_ptr<CommEventWait> events = EventWait(h);
    PortDriver driver(AsSystem(h));
    const std::uint32_t code = events ? events->SetMask(driver, mask) : driver.SetMask(mask);
    if (code != 0) lastFailure = code;
    return code == 0;
  }

  bool WaitCommEvent(Handle h, std::uint32_t& mask) override {
    const std::shared_ptr<CommEventWait> events = EventWait(h);
    PortDriver driver(AsSystem(h));
    std::uint32_t got = 0;
    const std::uint32_t code = events ? events->Wait(driver, got) : driver.Wait(got);
    if (code != 0) {
      lastFailure = code;
      return false;
    }
    mask = got;
    return true;
  }

  bool EscapeCommFunction(Handle h, std::uint32_t function) override {
    return Check(::EscapeCommFunction(AsSystem(h), function));
  }

  bool SetCommBreak(Handle h) override { return Check(::SetCommBreak(AsSystem(h))); }

  bool ClearCommBreak(Handle h) override { return Check(::ClearCommBreak(AsSystem(h))); }

  bool PurgeComm(Handle h, std::uint32_t flags) override { return Check(::PurgeComm(AsSystem(h), flags)); }

  bool ClearCommError(Handle h, std::uint32_t& errors, ComStat& stat) override {
    DWORD systemErrors = 0;
    COMSTAT systemStat;
    std::memset(&systemStat, 0, sizeof systemStat);
    if (!Check(::ClearCommError(AsSystem(h), &systemErrors, &systemStat))) return false;
    errors = systemErrors;
    stat = FromSystem(systemStat);
    return true;
  }

  bool GetCommModemStatus(Handle h, std::uint32_t& status) override {
    DWORD systemStatus = 0;
    if (!Check(::GetCommModemStatus(AsSystem(h), &systemStatus))) return false;
    status = systemStatus;
    return true;
  }

  // The count of a transfer that completes at once comes through a local: the system writes
  // it only then. Like the system, a refused or pending transfer reports 0; the count of a
  // pending one appears in ov.InternalHigh once its event is signalled.
  bool ReadFile(Handle h, void* buffer, std::uint32_t count, std::uint32_t& transferred, Overlapped& ov) override {
    DWORD done = 0;
    const bool ok = Check(::ReadFile(AsSystem(h), buffer, count, &done, AsSystem(ov)));
    transferred = ok ? done : 0;
    return ok;
  }

  bool WriteFile(Handle h, const void* buffer, std::uint32_t count, std::uint32_t& transferred,
                 Overlapped& ov) override {
    DWORD done = 0;
    const bool ok = Check(::WriteFile(AsSystem(h), buffer, count, &done, AsSystem(ov)));
    transferred = ok ? done : 0;
    return ok;
  }

  // Asked once the record's event is signalled, so it never has to wait.
  bool GetOverlappedResult(Handle h, Overlapped& ov, std::uint32_t& transferred) override {
    DWORD done = 0;
    const bool ok = Check(::GetOverlappedResult(AsSystem(h), AsSystem(ov), &done, FALSE));
    transferred = ok ? done : 0;
    return ok;
  }

  // CancelIoEx only asks; GetOverlappedResult with wait is what makes the buffer ours again.
  // A transfer that had already completed is not an error: its buffer is free all the same,
  // and what it brought is in ov.InternalHigh.
  bool CancelIo(Handle h, Overlapped& ov) override {
    if (!::CancelIoEx(AsSystem(h), AsSystem(ov)) && ::GetLastError() != ERROR_NOT_FOUND) return Check(FALSE);
    DWORD unused = 0;
    if (::GetOverlappedResult(AsSystem(h), AsSystem(ov), &unused, TRUE)) return true;
    return ::GetLastError() == ERROR_OPERATION_ABORTED || Check(FALSE);
  }

  bool CloseHandle(Handle h) override {
    std::shared_ptr<CommEventWait> events;
    {
      std::lock_guard<std::mutex> lock(portsLock_);
      const auto found = eventWaits_.find(h);
      if (found != eventWaits_.end()) {
        events = found->second;
        eventWaits_.erase(found);
      }
    }
    if (events) events->Close();  // a wait that is pausing ends before the handle goes
    return Check(::CloseHandle(AsSystem(h)));
  }

  EventHandle CreateEventA(bool manualReset, bool initialState) override {
    const HANDLE event = ::CreateEventA(nullptr, manualReset ? TRUE : FALSE, initialState ? TRUE : FALSE, nullptr);
    Check(event != nullptr);
    return FromSystem(event);
  }

  std::uint32_t WaitForSingleObject(EventHandle event, std::uint32_t milliseconds) override {
    const DWORD result = ::WaitForSingleObject(AsSystem(event), milliseconds);
    Check(result != WAIT_FAILED);
    return result;
  }

  bool SetEvent(EventHandle event) override { return Check(::SetEvent(AsSystem(event))); }

  bool ResetEvent(EventHandle event) override { return Check(::ResetEvent(AsSystem(event))); }

  bool CloseEvent(EventHandle event) override { return Check(::CloseHandle(AsSystem(event))); }

  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }

  std::uint32_t GetLastError() override { return lastFailure; }

  // The system allocates the text: a fixed buffer of 256 characters would make the call fail
  // outright for a longer message, and the operator would see nothing. TrimSystemText cuts
  // it to the 256 characters the dialog shows.
  std::string FormatMessageA(std::uint32_t code) override {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = (length != 0 && text != nullptr) ? std::string(text, length) : std::string();
    if (text != nullptr) ::LocalFree(text);
    return TrimSystemText(std::move(message));
  }

  std::uint32_t ErrorIoPending() const override { return ERROR_IO_PENDING; }

  std::uint32_t ErrorTimeout() const override { return ERROR_TIMEOUT; }

 private:
  // How long a wait that the driver gave up by itself pauses before it begins again: the
  // latency of line events on such a line while they come. The pause doubles while the
  // line stays silent, up to the longest: each wait begun costs Wine a thread, and a line
  // that waits long for its device (the power-up) must not keep the machine busy.
  static constexpr std::chrono::milliseconds RetryPause{50};
  static constexpr std::chrono::milliseconds LongestPause{2000};

  // The event state of a port this backend opened; none for any other handle, whose mask
  // and wait are passed straight through.
  std::shared_ptr<CommEventWait> EventWait(Handle h) {
    std::lock_guard<std::mutex> lock(portsLock_);
    const auto found = eventWaits_.find(h);
    return found == eventWaits_.end() ? nullptr : found->second;
  }

  std::mutex portsLock_;
  std::map<Handle, std::shared_ptr<CommEventWait>> eventWaits_;
};

}  // namespace

SystemDcbView ViewAsSystemDcb(const Dcb& ours) {
  const DCB dcb = ToSystem(ours);
  SystemDcbView view;
  view.size = sizeof dcb;
  Dcb& record = view.record;
  record.DCBlength = dcb.DCBlength;
  record.BaudRate = dcb.BaudRate;
  std::memcpy(&record.Flags, reinterpret_cast<const unsigned char*>(&dcb) + offsetof(DCB, BaudRate) + sizeof(DWORD),
              sizeof record.Flags);
  record.wReserved = dcb.wReserved;
  record.XonLim = dcb.XonLim;
  record.XoffLim = dcb.XoffLim;
  record.ByteSize = dcb.ByteSize;
  record.Parity = dcb.Parity;
  record.StopBits = dcb.StopBits;
  record.XonChar = dcb.XonChar;
  record.XoffChar = dcb.XoffChar;
  record.ErrorChar = dcb.ErrorChar;
  record.EofChar = dcb.EofChar;
  record.EvtChar = dcb.EvtChar;
  record.wReserved1 = dcb.wReserved1;
  view.fBinary = dcb.fBinary;
  view.fParity = dcb.fParity;
  view.fOutxCtsFlow = dcb.fOutxCtsFlow;
  view.fOutxDsrFlow = dcb.fOutxDsrFlow;
  view.fDtrControl = dcb.fDtrControl;
  view.fDsrSensitivity = dcb.fDsrSensitivity;
  view.fTXContinueOnXoff = dcb.fTXContinueOnXoff;
  view.fOutX = dcb.fOutX;
  view.fInX = dcb.fInX;
  view.fErrorChar = dcb.fErrorChar;
  view.fNull = dcb.fNull;
  view.fRtsControl = dcb.fRtsControl;
  view.fAbortOnError = dcb.fAbortOnError;
  return view;
}

Comm& SystemComm() {
  static CommWin32 comm;
  return comm;
}

}  // namespace kup::platform
