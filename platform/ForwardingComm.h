/*
 * Implements the calls of Comm by handing each to a second Comm, held by reference, and returning
 * what that one returns. Handles, buffers, overlapped records and output parameters go through as
 * they come, so a handle opened here is the next Comm's own. Nothing is locked, stored or
 * translated on the way. An override in a derived class can still call the version here to reach
 * the next Comm.
 */
#pragma once
// Passes every serial call on to another Comm unchanged, so that a Comm derived from it
// changes only the calls it is about (kup-flash's open by name, the tests' doubles).
#include <cstdint>
#include <string>

#include "platform/Comm.h"

namespace kup::platform {

class ForwardingComm : public Comm {
 public:
  // Takes no ownership: next must outlive this object and whatever still calls through it.
  explicit ForwardingComm(Comm& next) : next_(next) {}

  Handle CreateFileA(const std::string& portName) override { return next_.CreateFileA(portName); }
  bool SetupComm(Handle h, std::uint32_t inQueue, std::uint32_t outQueue) override {
    return next_.SetupComm(h, inQueue, outQueue);
  }
  bool SetCommState(Handle h, const Dcb& dcb) override { return next_.SetCommState(h, dcb); }
  bool SetCommTimeouts(Handle h, const CommTimeouts& timeouts) override { return next_.SetCommTimeouts(h, timeouts); }
  bool SetCommMask(Handle h, std::uint32_t mask) override { return next_.SetCommMask(h, mask); }
  bool WaitCommEvent(Handle h, std::uint32_t& mask) override { return next_.WaitCommEvent(h, mask); }
  bool EscapeCommFunction(Handle h, std::uint32_t function) override { return next_.EscapeCommFunction(h, function); }
  bool SetCommBreak(Handle h) override { return next_.SetCommBreak(h); }
  bool ClearCommBreak(Handle h) override { return next_.ClearCommBreak(h); }
  bool PurgeComm(Handle h, std::uint32_t flags) override { return next_.PurgeComm(h, flags); }
  bool ClearCommError(Handle h, std::uint32_t& errors, ComStat& stat) override {
    return next_.ClearCommError(h, errors, stat);
  }
  bool GetCommModemStatus(Handle h, std::uint32_t& status) override { return next_.GetCommModemStatus(h, status); }
  // The caller's own ov and transferred are passed by reference, not copies, so the record keeps
  // its address when it is given to GetOverlappedResult or CancelIo later.
  bool ReadFile(Handle h, void* buffer, std::uint32_t count, std::uint32_t& transferred, Overlapped& ov) override {
    return next_.ReadFile(h, buffer, count, transferred, ov);
  }
  bool WriteFile(Handle h, const void* buffer, std::uint32_t count, std::uint32_t& transferred,
                 Overlapped& ov) override {
    return next_.WriteFile(h, buffer, count, transferred, ov);
  }
  bool GetOverlappedResult(Handle h, Overlapped& ov, std::uint32_t& transferred) override {
    return next_.GetOverlappedResult(h, ov, transferred);
  }
  bool CancelIo(Handle h, Overlapped& ov) override { return next_.CancelIo(h, ov); }
  bool CloseHandle(Handle h) override { return next_.CloseHandle(h); }
  EventHandle CreateEventA(bool manualReset, bool initialState) override {
    return next_.CreateEventA(manualReset, initialState);
  }
  std::uint32_t WaitForSingleObject(EventHandle event, std::uint32_t milliseconds) override {
    return next_.WaitForSingleObject(event, milliseconds);
  }
  bool SetEvent(EventHandle event) override { return next_.SetEvent(event); }
  bool ResetEvent(EventHandle event) override { return next_.ResetEvent(event); }
  bool CloseEvent(EventHandle event) override { return next_.CloseEvent(event); }
  void Sleep(std::uint32_t milliseconds) override { next_.Sleep(milliseconds); }
  // The code is the next Comm's. A derived class that fails a call by itself, without asking the
  // next Comm, has to override this as well, or its caller reads a code that belongs to some other
  // call.
  std::uint32_t GetLastError() override { return next_.GetLastError(); }
  std::string FormatMessageA(std::uint32_t code) override { return next_.FormatMessageA(code); }
  // Asked of the next Comm, as GetLastError is, so that a code and the value it is compared with
  // come from the same place.
  std::uint32_t ErrorIoPending() const override { return next_.ErrorIoPending(); }
  std::uint32_t ErrorTimeout() const override { return next_.ErrorTimeout(); }

 private:
  // Private, so a derived class gets at it through the calls above.
  Comm& next_;
};

}  // namespace kup::platform
