#pragma once
// A recording fake of the serial calls: every call is logged with its arguments in order,
// results are scripted per call name, and the event thread's wait blocks until the test
// pushes events or the mask is cleared.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Comm.h"

namespace kup::test {

class FakeComm : public platform::Comm {
 public:
  // The next `times` calls of `name` fail with `code`.
  void Fail(const std::string& name, std::uint32_t code, int times = 1);
  // Bytes that reads will deliver, one a read.
  void Feed(const std::string& bytes);
  // Events the next waits return, one mask a wait.
  void PushEvents(std::uint32_t mask);
  // While stuck, a wait ignores a cleared mask (it still ends when the handle closes).
  void SetStuck(bool stuck);
  void SetModemStatus(std::uint32_t status);
  // Pauses for real instead of only letting the other thread run: for tests that count
  // the pauses a close needs, which only means something when a pause takes its time.
  void SetRealPauses(bool real);
  // Results of the next event waits; WAIT_OBJECT_0 when none is scripted.
  void ScriptWait(std::uint32_t result);
  // Results of the next reads and writes that complete at once: false with ERROR_IO_PENDING.
  void ScriptPending(const std::string& name, int times = 1);
  // The pending read completes with this byte just as it is cancelled.
  void ScriptByteAtCancel(char byte);
  // The pending read completes now with this byte; its record keeps the count of 1.
  void CompletePendingRead(char byte);
  // The next `times` writes take only the first `taken` characters of their text (a line
  // that stopped taking them); at once, or in GetOverlappedResult of one that went pending.
  void ScriptShortWrite(std::uint32_t taken, int times = 1);

  std::vector<std::string> Calls() const;      // everything, in order
  std::vector<std::string> MainCalls() const;  // without the event thread's waits and status reads
  // The calls that name handle h (as the records spell it) after it was closed.
  std::vector<std::string> CallsAfterClose(const std::string& h) const;
  int Count(const std::string& prefix) const;
  void ClearCalls();
  bool WaitingForEvents() const;
  platform::Dcb LastDcb() const;
  platform::CommTimeouts LastTimeouts() const;
  std::string Written() const;
  platform::Handle LastHandle() const;

  static constexpr std::uint32_t IoPending = 997;
  static constexpr std::uint32_t TimedOut = 1460;

  platform::Handle CreateFileA(const std::string& portName) override;
  bool SetupComm(platform::Handle h, std::uint32_t inQueue, std::uint32_t outQueue) override;
  bool SetCommState(platform::Handle h, const platform::Dcb& dcb) override;
  bool SetCommTimeouts(platform::Handle h, const platform::CommTimeouts& timeouts) override;
  bool SetCommMask(platform::Handle h, std::uint32_t mask) override;
  bool WaitCommEvent(platform::Handle h, std::uint32_t& mask) override;
  bool EscapeCommFunction(platform::Handle h, std::uint32_t function) override;
  bool SetCommBreak(platform::Handle h) override;
  bool ClearCommBreak(platform::Handle h) override;
  bool PurgeComm(platform::Handle h, std::uint32_t flags) override;
  bool ClearCommError(platform::Handle h, std::uint32_t& errors, platform::ComStat& stat) override;
  bool GetCommModemStatus(platform::Handle h, std::uint32_t& status) override;
  bool ReadFile(platform::Handle h, void* buffer, std::uint32_t count, std::uint32_t& transferred,
                platform::Overlapped& ov) override;
  bool WriteFile(platform::Handle h, const void* buffer, std::uint32_t count, std::uint32_t& transferred,
                 platform::Overlapped& ov) override;
  bool GetOverlappedResult(platform::Handle h, platform::Overlapped& ov, std::uint32_t& transferred) override;
  bool CancelIo(platform::Handle h, platform::Overlapped& ov) override;
  bool CloseHandle(platform::Handle h) override;
  platform::EventHandle CreateEventA(bool manualReset, bool initialState) override;
  std::uint32_t WaitForSingleObject(platform::EventHandle event, std::uint32_t milliseconds) override;
  bool SetEvent(platform::EventHandle event) override;
  bool ResetEvent(platform::EventHandle event) override;
  bool CloseEvent(platform::EventHandle event) override;
  void Sleep(std::uint32_t milliseconds) override;
  std::uint32_t GetLastError() override;
  std::string FormatMessageA(std::uint32_t code) override;
  std::uint32_t ErrorIoPending() const override { return IoPending; }
  std::uint32_t ErrorTimeout() const override { return TimedOut; }

  // A scripted device: called after a write (with its text) and after a break change,
  // outside the fake's lock, so that it may Feed answers.
  std::function<void(const std::string& text)> onWrite;
  std::function<void(bool state)> onBreak;

  std::uint32_t queueIn = 0;  // reported by ClearCommError
  std::uint32_t queueOut = 0;

 private:
  // Logs the call and tells whether a scripted failure is due (which sets the last error).
  bool Record(const std::string& name, const std::string& args);

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
  std::map<std::string, std::deque<std::uint32_t>> failures_;
  std::map<std::string, int> pending_;
  void* pendingBuffer_ = nullptr;
  std::uint32_t pendingTransferred_ = 0;  // what GetOverlappedResult gives for the pending transfer
  std::deque<std::uint32_t> shortWrites_;
  int byteAtCancel_ = -1;
  std::deque<std::uint32_t> waitResults_;
  std::deque<char> input_;
  std::deque<std::uint32_t> events_;
  std::string written_;
  std::uint32_t mask_ = 0;
  bool stuck_ = false;
  bool realPauses_ = false;
  bool waiting_ = false;
  std::map<platform::Handle, bool> open_;
  std::uint32_t modemStatus_ = 0;
  platform::Handle nextHandle_ = 100;
  platform::Handle lastHandle_ = 0;
  platform::Dcb lastDcb_{};
  platform::CommTimeouts lastTimeouts_{};
};

}  // namespace kup::test
