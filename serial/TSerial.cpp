#include "serial/TSerial.h"

#include <array>
#include <chrono>
#include <string>

#include "platform/MainThread.h"
#include "serial/TEventThread.h"

namespace kup::serial {

using namespace platform;

namespace {

constexpr std::array<std::int32_t, 11> RateTable = {300,   600,   1200,  2400,  4800,  9600,
                                                    14400, 19200, 38400, 57600, 115200};

constexpr std::uint8_t ParityCode[] = {NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY};

constexpr int LineRts = 0;
constexpr int LineDtr = 1;

constexpr std::uint32_t SendWaitMs = 1000;
constexpr std::uint32_t ReadWaitMs = 100;
constexpr int CloseWaitPauses = 100;
constexpr std::uint32_t CloseWaitPauseMs = 75;
constexpr auto CloseSettle = std::chrono::milliseconds(10);

}  // namespace

TSerial::TSerial(Comm& comm) : FComm(comm) {
  IsMainThread();  // the component is made on the main thread: pin it before any thread asks
  FOverlapped.hEvent = FComm.CreateEventA(false, true);
  FReadOverlapped.hEvent = FComm.CreateEventA(false, true);
  FEventThread = std::make_unique<TEventThread>(*this);
  FInWait = false;
}

TSerial::~TSerial() {
  SwitchPort(false);
  // Waits for a thread that ran, so that none of its code touches the component once
  // its storage goes; a thread that never ran has nothing to end.
  FEventThread->Terminate();
  FEventThread.reset();
  FComm.CloseEvent(FOverlapped.hEvent);
  FComm.CloseEvent(FReadOverlapped.hEvent);
}

// --- setters -------------------------------------------------------------------------

template <class T>
static bool Store(T& field, T value) {
  if (field == value) return false;
  field = value;
  return true;
}

void TSerial::SetPort(sPorts value) {
  if (Store(FPort, value)) SwitchPort(FActive);
}
void TSerial::SetParity(eParity value) {
  if (Store(FParity, value)) SwitchPort(FActive);
}
void TSerial::SetDataBits(eDataBits value) {
  if (Store(FDataBits, value)) SwitchPort(FActive);
}
void TSerial::SetStopBits(eStopBits value) {
  if (Store(FStopBits, value)) SwitchPort(FActive);
}
void TSerial::SetFlowMode(eFlowControl value) {
  if (Store(FFlowMode, value)) SwitchPort(FActive);
}
void TSerial::SetCheckParity(bool value) {
  if (Store(FCheckParity, value)) SwitchPort(FActive);
}

// Queue sizes re-open without comparing: the driver's queues are set anew only by an open.
void TSerial::SetRxQueueSize(std::uint16_t value) {
  FRxQueueSize = value;
  SwitchPort(FActive);
}
void TSerial::SetTxQueueSize(std::uint16_t value) {
  FTxQueueSize = value;
  SwitchPort(FActive);
}

void TSerial::SetBaudrate(std::int32_t value) {
  bool valid = false;
  for (std::int32_t rate : RateTable) valid = valid || rate == value;
  if (!valid) {
    // Not a system failure: no error code, no OnError, whatever NotifyErrors says.
    MainThread().ShowErrorDialog("Baudrate is not valid");
    return;
  }
  if (Store(FBaudrate, value)) SwitchPort(FActive);
}

// --- open and close ------------------------------------------------------------------

void TSerial::SwitchPort(bool open) {
  if (FActive) {
    const Handle handle = FHandle;
    if (!FComm.PurgeComm(handle, PURGE_TXABORT | PURGE_RXABORT)) ReportLastError();
    SetLine(LineDtr, false);
    SetLine(LineRts, false);
    FActive = false;
    FEventsArmed = false;
    FEventThread->PortClosing();
    if (!FComm.SetCommMask(handle, 0)) ReportLastError();
    // A wait ended by the cleared mask is left within microseconds: waiting for just that
    // spares nearly every close a whole pause. A thread held up longer gets the pauses.
    FEventThread->AwaitLeave(CloseSettle);
    for (int pause = 0; pause < CloseWaitPauses && FInWait; ++pause) {
      // A call of the thread that waits for the main thread would hold the thread in its
      // pass for the whole wait: serve it here, the handler still runs on this thread.
      FEventThread->ServePendingCall();
      if (!FInWait) break;
      FComm.Sleep(CloseWaitPauseMs);
    }
    // Not under the handle lock: the event thread takes the transfer lock inside it.
    DropHeldRead(handle);
    bool closed = true;
    std::uint32_t closeFailure = 0;
    {
      std::lock_guard<std::mutex> guard(FHandleLock);
      closed = FComm.CloseHandle(handle);
      if (!closed) closeFailure = FComm.GetLastError();
    }
    // Reported without the lock: an OnError handler may well touch the port again.
    if (!closed) ReportError(closeFailure);
  }

  if (!open) return;

  const Handle handle = FComm.CreateFileA("COM" + std::to_string(FPort));
  if (handle == InvalidHandle) {
    ReportLastError();
    return;
  }
  FHandle = handle;
  const std::uint32_t generation = ++FGeneration;
  FReadFailed = false;
  FWriteFailed = false;
  // Open before the first report: an OnError handler that closes the port then closes this
  // handle, instead of finding nothing open and leaving it behind.
  FActive = true;
  if (!FComm.SetupComm(handle, FRxQueueSize, FTxQueueSize)) ReportLastError();
  if (!ApplySettings(generation)) return;
  SetLine(LineDtr, true);
  SetLine(LineRts, true);
  StartEvents(generation);
}

bool TSerial::ApplySettings(std::uint32_t generation) {
  FDCB = {};
  FDCB.DCBlength = 28;
  FDCB.BaudRate = static_cast<std::uint32_t>(FBaudrate);
  std::uint32_t flags = dcb::fBinary;
  if (FCheckParity) flags |= dcb::fParity;
  switch (FFlowMode) {
    case fcNone:
      break;
    case fcRTS_CTS:
      flags |= dcb::fOutxCtsFlow | (dcb::RTS_CONTROL_HANDSHAKE << dcb::fRtsControlShift);
      break;
    case fcDTR_DSR:
      flags |= dcb::fOutxDsrFlow | (dcb::DTR_CONTROL_HANDSHAKE << dcb::fDtrControlShift);
      break;
    case fcXON_XOF:
      flags |= dcb::fOutX | dcb::fInX;
      break;
  }
  FDCB.Flags = flags;
  FDCB.XonLim = static_cast<std::uint16_t>(FRxQueueSize / 3);
  FDCB.XoffLim = static_cast<std::uint16_t>(FRxQueueSize / 3);
  FDCB.ByteSize = FDataBits == d8bit ? 8 : 7;
  FDCB.Parity = ParityCode[FParity];
  FDCB.StopBits = FStopBits == st2bit ? TWOSTOPBITS : ONESTOPBIT;
  FDCB.XonChar = 17;
  FDCB.XoffChar = 19;
  FDCB.ErrorChar = 63;

  // A report's handler may have closed the port: the rest of the open keeps off its handle.
  if (!StillOpen(generation)) return false;
  if (!FComm.SetCommState(FHandle, FDCB)) ReportLastError();
  if (!StillOpen(generation)) return false;
  FTimeouts.ReadIntervalTimeout = 0xFFFFFFFF;
  FTimeouts.ReadTotalTimeoutMultiplier = 0;
  FTimeouts.ReadTotalTimeoutConstant = 0;
  if (FFlowMode != fcNone) {
    // Kept by later opens without flow control: the write time-out stays 10 s.
    FTimeouts.WriteTotalTimeoutMultiplier = 0;
    FTimeouts.WriteTotalTimeoutConstant = 10000;
  }
  if (!FComm.SetCommTimeouts(FHandle, FTimeouts)) ReportLastError();
  return StillOpen(generation);
}

void TSerial::StartEvents(std::uint32_t generation) {
  if (FComm.SetCommMask(FHandle, EventMask)) {
    FEventsArmed = true;
  } else {
    // Without a mask every wait would be refused at once: one report is enough, and the
    // thread stays idle until an open sets the mask.
    ReportLastError();
    if (!StillOpen(generation)) return;
  }
  FEventThread->Resume();
}

void TSerial::SetLine(int line, bool state) {
  std::uint32_t function = 0;  // refused by the system
  if (line == LineRts) function = state ? SETRTS : CLRRTS;
  if (line == LineDtr) function = state ? SETDTR : CLRDTR;
  FComm.EscapeCommFunction(FHandle, function);
}

// --- transfers -----------------------------------------------------------------------

void TSerial::SendString(std::string_view text) {
  // A closed port keeps a stale handle value that may name another object by now.
  if (!FActive) return;
  FWriteFailed = false;
  std::uint32_t failure = 0;
  {
    std::lock_guard<std::mutex> guard(FTransferLock);
    char buffer[256];
    std::uint32_t length = 0;
    while (length < 255 && length < text.size() && text[length] != '\0') {
      buffer[length] = text[length];
      ++length;
    }
    buffer[length] = '\0';
    failure = Write(FHandle, buffer, length);
  }
  if (failure == 0) return;
  FWriteFailed = true;
  // Reported without the lock: an OnError handler, or the nested loop of the error dialog
  // serving the thread's events, may read or write the port again, or close it.
  ReportError(failure);
}

std::uint32_t TSerial::Write(Handle handle, const char* buffer, std::uint32_t length) {
  if (FComm.WriteFile(handle, buffer, length, FTransferred, FOverlapped)) {
    return FTransferred == length ? 0 : FComm.ErrorTimeout();
  }
  const std::uint32_t code = FComm.GetLastError();
  // Refused at once: nothing will signal the event.
  if (code != FComm.ErrorIoPending()) return code;
  if (FComm.WaitForSingleObject(FOverlapped.hEvent, SendWaitMs) != WAIT_OBJECT_0) {
    // After a time-out the code left is the write's own "in progress"; never 0, which
    // would read as success.
    const std::uint32_t waitCode = FComm.GetLastError();
    // The buffer belongs to this call: the write must not go on reading it afterwards.
    FComm.CancelIo(handle, FOverlapped);
    return waitCode != 0 ? waitCode : FComm.ErrorTimeout();
  }
  FComm.ResetEvent(FOverlapped.hEvent);
  FOverlapped.Offset = 0;
  FOverlapped.OffsetHigh = 0;
  // Signalled says only that the write ended: an unplugged adapter ends it with an error, a
  // line that stopped taking characters with fewer of them written.
  if (!FComm.GetOverlappedResult(handle, FOverlapped, FTransferred)) return FComm.GetLastError();
  return FTransferred == length ? 0 : FComm.ErrorTimeout();
}

int TSerial::ReadByte(std::uint8_t& byte) {
  if (!FActive) return 0;
  std::uint32_t failure = 0;
  const int count = Read(FHandle, byte, failure);
  if (failure != 0) ReportError(failure);
  return count;
}

int TSerial::Read(Handle handle, std::uint8_t& byte, std::uint32_t& failure) {
  std::lock_guard<std::mutex> guard(FTransferLock);
  const int count = ReadOnce(handle, byte, failure);
  // A read that failed, whether refused at once or ended with an error, is a failed port (an
  // unplugged adapter, a hang-up): the caller sees it instead of polling a dead line.
  if (failure != 0) FReadFailed = true;
  return count;
}

int TSerial::ReadOnce(Handle handle, std::uint8_t& byte, std::uint32_t& failure) {
  FReadWaited = false;
  auto completed = [&] {
    FComm.ResetEvent(FReadOverlapped.hEvent);
    FReadOverlapped.Offset = 0;
    FReadOverlapped.OffsetHigh = 0;
    if (FTransferred != 1) return 0;
    byte = FReadBuffer;
    return 1;
  };
  if (!FReadHeld) {
    FReadOverlapped.Internal = 0;
    FReadOverlapped.InternalHigh = 0;
    if (FComm.ReadFile(handle, &FReadBuffer, 1, FTransferred, FReadOverlapped)) return completed();
    const std::uint32_t code = FComm.GetLastError();
    if (code != FComm.ErrorIoPending()) {
      failure = code;
      return 0;
    }
    FReadHeld = true;
  }
  const std::uint32_t result = FComm.WaitForSingleObject(FReadOverlapped.hEvent, ReadWaitMs);
  if (result == WAIT_TIMEOUT) {
    // The read stays in progress for the next call, its event untouched: a reset now would
    // lose a byte that completed the read just after the wait gave up.
    FTransferred = 0;
    FReadWaited = true;
    return 0;
  }
  FReadHeld = false;
  if (result != WAIT_OBJECT_0) {
    failure = FComm.GetLastError();
    FComm.CancelIo(handle, FReadOverlapped);
    return 0;
  }
  if (!FComm.GetOverlappedResult(handle, FReadOverlapped, FTransferred)) {
    failure = FComm.GetLastError();
    return 0;
  }
  return completed();
}

void TSerial::DropHeldRead(Handle handle) {
  std::lock_guard<std::mutex> guard(FTransferLock);
  if (!FReadHeld) return;
  FReadHeld = false;
  // A byte that completed it just now goes with the port: the close discards the input.
  FComm.CancelIo(handle, FReadOverlapped);
  FComm.ResetEvent(FReadOverlapped.hEvent);
  FReadOverlapped.Offset = 0;
  FReadOverlapped.OffsetHigh = 0;
}

void TSerial::SetBreak(bool state) {
  if (state == FBreak) return;
  FBreak = state;
  if (!FActive) return;  // the state is kept; no stale handle is touched
  if (state) {
    FComm.SetCommBreak(FHandle);
  } else {
    FComm.ClearCommBreak(FHandle);
  }
}

// --- status and errors ---------------------------------------------------------------

void TSerial::UpdateStatus() {
  if (!FActive) return;
  std::uint32_t errors = 0;  // line-error flags: read to clear them, then dropped
  if (!FComm.ClearCommError(FHandle, errors, FComStat)) ReportLastError();
}

std::int32_t TSerial::RxWaiting() {
  if (!FActive) return 0;
  UpdateStatus();
  return static_cast<std::int32_t>(FComStat.cbInQue);
}

std::int32_t TSerial::TxWaiting() {
  if (!FActive) return 0;
  UpdateStatus();
  return static_cast<std::int32_t>(FComStat.cbOutQue);
}

void TSerial::ReportLastError() { ReportError(FComm.GetLastError()); }

void TSerial::ReportError(std::uint32_t code) {
  if (!IsMainThread()) {
    // A dialog or OnError must not run on the event thread: the report goes over as one
    // of the thread's calls, which a close on the main thread also serves.
    FEventThread->Call([this, code] { ReportError(code); });
    return;
  }
  FErrorCode = static_cast<std::int32_t>(code);
  switch (FNotifyErrors.load()) {
    case neDialog:
      ShowErrorDialog(code);
      break;
    case neEvent:
      if (auto handler = OnError.Get()) handler(this);
      break;
    case neNone:
      break;
  }
}

void TSerial::ShowErrorDialog(std::uint32_t code) { MainThread().ShowErrorDialog(FComm.FormatMessageA(code)); }

}  // namespace kup::serial
