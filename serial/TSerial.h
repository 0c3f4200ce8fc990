#pragma once
// TSerial: one RS-232 port with its line settings, byte-wise reads and text writes with
// fixed time-outs, DTR/RTS/break control, one error report per failed system call, and an
// event thread that turns line events into the component's events on the main thread.
// No operation raises: failures go through ReportError and the operation goes on.
// The whole interface, the events and the framing settings included, is the component's
// contract as the update run and the dialog know it: a member that only the tests call
// today stays, as part of that contract.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Comm.h"
#include "serial/EventProperty.h"
#include "serial/SerialTypes.h"

namespace kup::serial {

class TEventThread;

class TSerial {
 public:
  explicit TSerial(platform::Comm& comm = platform::SystemComm());
  ~TSerial();
  TSerial(const TSerial&) = delete;
  TSerial& operator=(const TSerial&) = delete;

  // Line settings: a new value re-opens an open port; a closed port takes it at its next open.
  sPorts Port() const { return FPort; }
  void SetPort(sPorts value);
  std::int32_t Baudrate() const { return FBaudrate; }
  void SetBaudrate(std::int32_t value);
  eParity Parity() const { return FParity; }
  void SetParity(eParity value);
  eDataBits DataBits() const { return FDataBits; }
  void SetDataBits(eDataBits value);
  eStopBits StopBits() const { return FStopBits; }
  void SetStopBits(eStopBits value);
  std::uint16_t RxQueueSize() const { return FRxQueueSize; }
  void SetRxQueueSize(std::uint16_t value);
  std::uint16_t TxQueueSize() const { return FTxQueueSize; }
  void SetTxQueueSize(std::uint16_t value);
  eFlowControl FlowMode() const { return FFlowMode; }
  void SetFlowMode(eFlowControl value);
  bool CheckParity() const { return FCheckParity; }
  void SetCheckParity(bool value);

  std::int32_t RxWaiting();
  std::int32_t TxWaiting();

  // Stored only; the event thread reads them at their next use.
  eOpModes RxEventMode() const { return FRxEventMode; }
  void SetRxEventMode(eOpModes value) { FRxEventMode = value; }
  char MessageStartChar() const { return FMessageStartChar; }
  void SetMessageStartChar(char value) { FMessageStartChar = value; }
  char MessageEndChar() const { return FMessageEndChar; }
  void SetMessageEndChar(char value) { FMessageEndChar = value; }
  std::uint16_t MessageAppendCount() const { return FMessageAppendCount; }
  void SetMessageAppendCount(std::uint16_t value) { FMessageAppendCount = value; }
  eNotifyErr NotifyErrors() const { return FNotifyErrors; }
  void SetNotifyErrors(eNotifyErr value) { FNotifyErrors = value; }
  std::int32_t ErrorCode() const { return FErrorCode; }

  bool Active() const { return FActive; }
  void SetActive(bool open) { SwitchPort(open); }

  // Writes at most 255 characters, up to the first zero character, waiting up to 1000 ms.
  // A write that failed or went out short is reported once the transfer lock is free.
  void SendString(std::string_view text);
  // 1 and the byte when one has arrived, else 0 at once; the byte is left alone then.
  int ReadByte(std::uint8_t& byte);
  // The latest read found no byte after waiting its whole time for one: the system kept the
  // read in progress (Wine does, whatever the time-outs say). Its caller has had its pause.
  bool ReadWaited() const { return FReadWaited; }
  void SetBreak(bool state);

  // A read on the open port failed, refused at once or ended with an error (an unplugged
  // adapter, a hang-up). Cleared by the next open.
  bool ReadFailed() const { return FReadFailed; }
  // The latest SendString did not put its whole text on the line (refused, failed, timed
  // out or short). Cleared by the next open and the next SendString.
  bool WriteFailed() const { return FWriteFailed; }

  // The message of rxMessage mode collected last: after a delivery it keeps the delivered
  // text until the next start character. The event thread writes it, so read it inside a
  // handler or while the port is closed.
  const std::string& RxMessage() const { return FRxMessage; }

  // Stores the code in ErrorCode and notifies as NotifyErrors says. From another thread the
  // report is brought to the main thread first.
  void ReportError(std::uint32_t code);

  EventProperty<TNotifyEvent> OnRxData;
  EventProperty<TNotifyEvent> OnTxEmpty;
  EventProperty<TRxMessageEvent> OnMessage;
  EventProperty<TNotifyEvent> OnError;
  EventProperty<TNotifyEvent> OnBreak;
  EventProperty<TNotifyEvent> OnRing;
  EventProperty<TSignalChangeEvent> OnSignalChange;
  EventProperty<TWriteCompletedEvent> OnWriteCompleted;  // stored; nothing raises it

  // The record ApplySettings built last (for the curious and for tests).
  const platform::Dcb& Dcb() const { return FDCB; }
  const platform::CommTimeouts& Timeouts() const { return FTimeouts; }

  static constexpr std::uint32_t EventMask = 381;  // RXCHAR TXEMPTY CTS DSR RLSD BREAK RING

 private:
  friend class TEventThread;

  void SwitchPort(bool open);
  // False when a report made during the open left the port closed, or opened anew, by its
  // handler: the open of that generation must not go on with the handle.
  bool ApplySettings(std::uint32_t generation);
  void StartEvents(std::uint32_t generation);
  bool StillOpen(std::uint32_t generation) const { return FActive && FGeneration == generation; }
  void SetLine(int line, bool state);
  void UpdateStatus();
  void ShowErrorDialog(std::uint32_t code);
  void ReportLastError();
  // One read through the transfer record; a failure is handed back, not reported.
  int Read(platform::Handle handle, std::uint8_t& byte, std::uint32_t& failure);
  int ReadOnce(platform::Handle handle, std::uint8_t& byte, std::uint32_t& failure);  // under the lock
  // Cancels a read left in progress and waits until its buffer is free; before the close.
  void DropHeldRead(platform::Handle handle);
  // One write through the transfer record: 0, or the code of a write that did not go out whole.
  std::uint32_t Write(platform::Handle handle, const char* buffer, std::uint32_t length);

  platform::Comm& FComm;

  sPorts FPort = 1;
  std::int32_t FBaudrate = 9600;
  eParity FParity = paNone;
  eDataBits FDataBits = d7bit;
  eStopBits FStopBits = st1bit;
  std::uint16_t FRxQueueSize = 1024;
  std::uint16_t FTxQueueSize = 1024;
  eFlowControl FFlowMode = fcNone;
  bool FCheckParity = true;
  std::atomic<eOpModes> FRxEventMode{rxNormal};
  std::atomic<char> FMessageStartChar{'\x02'};
  std::atomic<char> FMessageEndChar{'\x03'};
  std::atomic<std::uint16_t> FMessageAppendCount{0};
  std::atomic<eNotifyErr> FNotifyErrors{neDialog};
  std::atomic<std::int32_t> FErrorCode{0};

  std::atomic<bool> FActive{false};
  // Set once the event mask is in place after an open: the thread waits only then, as a
  // wait on an empty mask would be refused at once, pass after pass.
  std::atomic<bool> FEventsArmed{false};
  std::atomic<platform::Handle> FHandle{0};
  // Counts the opens, so that a pass of the event thread can tell that its handle went.
  std::atomic<std::uint32_t> FGeneration{0};
  // Held by the event thread while it uses the handle outside its wait, and by the close.
  std::mutex FHandleLock;
  bool FBreak = false;
  std::atomic<bool> FReadFailed{false};
  std::atomic<bool> FWriteFailed{false};
  platform::Dcb FDCB{};
  platform::CommTimeouts FTimeouts{};
  platform::ComStat FComStat{};

  // Framing state of rxMessage mode; written and read by the event thread only.
  std::uint8_t FMessageState = 0;
  std::uint16_t FAppendRemaining = 0;
  std::string FRxMessage;
  bool FCTSState = false;
  bool FDSRState = false;
  bool FRLSDState = false;

  // The one transfer record of reads and writes; the lock keeps the two threads' transfers
  // apart in rxMessage mode.
  std::mutex FTransferLock;
  std::uint32_t FTransferred = 0;
  platform::Overlapped FOverlapped{};
  // A read the system leaves in progress stays in progress across ReadByte calls, with a
  // record, an event and a buffer of its own: issuing and cancelling a read every poll is
  // what made an idle wait costly under Wine. Guarded by the transfer lock.
  platform::Overlapped FReadOverlapped{};
  std::uint8_t FReadBuffer = 0;
  bool FReadHeld = false;
  std::atomic<bool> FReadWaited{false};

  std::atomic<bool> FInWait{false};
  std::unique_ptr<TEventThread> FEventThread;
};

}  // namespace kup::serial
