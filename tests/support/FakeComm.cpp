/*
 * Plays a serial port for tests. Port, event and pause calls are logged as text under one lock,
 * and then fail with a queued error or answer from scripted state. A thread in WaitCommEvent
 * sleeps on changed_, and whatever can end that wait notifies it after changing the state. The
 * onBreak and onWrite callbacks run with the lock released, so they may call back into the fake.
 */
#include "FakeComm.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kup::test {

using namespace platform;

namespace {
// Each thread has its own last error, as on Windows: a failed wait in one thread does not
// overwrite the code another is about to read.
thread_local std::uint32_t lastError = 0;
std::string Str(Handle h) { return std::to_string(h); }
}  // namespace

// Queues errors for one function by name; each later call uses up one, oldest first.
// Fail("ReadFile", 5, 2) makes the next two ReadFile calls fail with code 5, and the third works
// again.
void FakeComm::Fail(const std::string& name, std::uint32_t code, int times) {
  std::lock_guard<std::mutex> guard(lock_);
  for (int i = 0; i < times; ++i) failures_[name].push_back(code);
}

void FakeComm::Feed(const std::string& bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  input_.insert(input_.end(), bytes.begin(), bytes.end());
}

void FakeComm::PushEvents(std::uint32_t mask) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(mask);
  }
  changed_.notify_all();
}

// While stuck, a zero mask does not end a wait; a pushed event or closing the handle still does.
// Clearing the flag must notify, because the mask may already be zero.
void FakeComm::SetStuck(bool stuck) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stuck_ = stuck;
  }
  changed_.notify_all();
}

void FakeComm::SetRealPauses(bool real) {
  std::lock_guard<std::mutex> guard(lock_);
  realPauses_ = real;
}

void FakeComm::SetModemStatus(std::uint32_t status) {
  std::lock_guard<std::mutex> guard(lock_);
  modemStatus_ = status;
}

void FakeComm::ScriptWait(std::uint32_t result) {
  std::lock_guard<std::mutex> guard(lock_);
  waitResults_.push_back(result);
}

void FakeComm::ScriptByteAtCancel(char byte) {
  std::lock_guard<std::mutex> guard(lock_);
  // Going through unsigned char keeps the value within 0 to 255, so that -1 can mean that no byte
  // is scripted: '\xFF' is stored as 255.
  byteAtCancel_ = static_cast<unsigned char>(byte);
}

// Finishes a read that ReadFile left pending by writing into the caller's own buffer, which must
// therefore live until the read completes or is cancelled. With no read pending it does nothing.
void FakeComm::CompletePendingRead(char byte) {
  std::lock_guard<std::mutex> guard(lock_);
  if (pendingBuffer_ == nullptr) return;
  *static_cast<char*>(pendingBuffer_) = byte;
  pendingBuffer_ = nullptr;
  pendingTransferred_ = 1;
}

void FakeComm::ScriptShortWrite(std::uint32_t taken, int times) {
  std::lock_guard<std::mutex> guard(lock_);
  for (int i = 0; i < times; ++i) shortWrites_.push_back(taken);
}

void FakeComm::ScriptPending(const std::string& name, int times) {
  std::lock_guard<std::mutex> guard(lock_);
  pending_[name] += times;
}

// Returns a copy, so that the helpers below can search it without holding the lock, which they
// could not take a second time.
std::vector<std::string> FakeComm::Calls() const {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_;
}

std::vector<std::string> FakeComm::MainCalls() const {
  std::vector<std::string> result;
  for (const std::string& call : Calls()) {
    // rfind with position 0 matches only at the start of the text.
    if (call.rfind("WaitCommEvent", 0) == 0 || call.rfind("GetCommModemStatus", 0) == 0) continue;
    result.push_back(call);
  }
  return result;
}

// Lists later calls that name the handle after its first close. The result is also empty if it was
// never closed.
std::vector<std::string> FakeComm::CallsAfterClose(const std::string& h) const {
  const std::vector<std::string> calls = Calls();
  auto closed = std::find(calls.begin(), calls.end(), "CloseHandle(" + h + ")");
  std::vector<std::string> after;
  if (closed == calls.end()) return after;
  for (auto it = closed + 1; it != calls.end(); ++it) {
    if (it->find("(" + h) != std::string::npos) after.push_back(*it);
  }
  return after;
}

// Counts by prefix: "SetComm" takes in SetCommState, SetCommTimeouts, SetCommMask and
// SetCommBreak, while "SetCommMask(" counts that call alone.
int FakeComm::Count(const std::string& prefix) const {
  int count = 0;
  for (const std::string& call : Calls()) count += call.rfind(prefix, 0) == 0;
  return count;
}

void FakeComm::ClearCalls() {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.clear();
}

bool FakeComm::WaitingForEvents() const {
  std::lock_guard<std::mutex> guard(lock_);
  return waiting_;
}

Dcb FakeComm::LastDcb() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lastDcb_;
}

CommTimeouts FakeComm::LastTimeouts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lastTimeouts_;
}

std::string FakeComm::Written() const {
  std::lock_guard<std::mutex> guard(lock_);
  return written_;
}

Handle FakeComm::LastHandle() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lastHandle_;
}

// The caller must hold lock_. The call is logged whether or not it fails; true means that a queued
// error was used up, is now the thread's last error, and the caller must report failure.
bool FakeComm::Record(const std::string& name, const std::string& args) {
  calls_.push_back(name + "(" + args + ")");
  auto due = failures_.find(name);
  if (due == failures_.end() || due->second.empty()) return false;
  lastError = due->second.front();
  due->second.pop_front();
  return true;
}

Handle FakeComm::CreateFileA(const std::string& portName) {
  std::lock_guard<std::mutex> guard(lock_);
  if (Record("CreateFileA", portName)) return InvalidHandle;
  lastHandle_ = nextHandle_++;
  open_[lastHandle_] = true;
  return lastHandle_;
}

bool FakeComm::SetupComm(Handle h, std::uint32_t inQueue, std::uint32_t outQueue) {
  std::lock_guard<std::mutex> guard(lock_);
  return !Record("SetupComm", Str(h) + "," + std::to_string(inQueue) + "," + std::to_string(outQueue));
}

bool FakeComm::SetCommState(Handle h, const Dcb& dcb) {
  std::lock_guard<std::mutex> guard(lock_);
  // Kept even when the call is made to fail, so a test can see what was asked for.
  lastDcb_ = dcb;
  return !Record("SetCommState", Str(h));
}

bool FakeComm::SetCommTimeouts(Handle h, const CommTimeouts& timeouts) {
  std::lock_guard<std::mutex> guard(lock_);
  lastTimeouts_ = timeouts;
  return !Record("SetCommTimeouts", Str(h));
}

bool FakeComm::SetCommMask(Handle h, std::uint32_t mask) {
  bool failed;
  {
    std::lock_guard<std::mutex> guard(lock_);
    failed = Record("SetCommMask", Str(h) + "," + std::to_string(mask));
    mask_ = mask;
  }
  // A mask of zero ends a wait in progress, so the waiting thread must be woken to look again.
  changed_.notify_all();
  return !failed;
}

bool FakeComm::WaitCommEvent(Handle h, std::uint32_t& mask) {
  std::unique_lock<std::mutex> guard(lock_);
  if (Record("WaitCommEvent", Str(h))) return false;
  if (mask_ == 0 && !stuck_) {
    lastError = 87;  // nothing to wait for: refused, as the system does
    return false;
  }
  waiting_ = true;
  // Three things end the wait: an event, a zero mask while not stuck, or the handle being closed.
  // The lock is free during the wait, so other threads can cause them.
  changed_.wait(guard, [&] { return !events_.empty() || (mask_ == 0 && !stuck_) || !open_[h]; });
  waiting_ = false;
  if (!open_[h]) {
    lastError = 6;  // the handle went away under the wait
    return false;
  }
  // A queued event wins over a zero mask; mask 0 is reported only when the queue is empty.
  if (!events_.empty()) {
    mask = events_.front();
    events_.pop_front();
  } else {
    mask = 0;
  }
  return true;
}

bool FakeComm::EscapeCommFunction(Handle h, std::uint32_t function) {
  std::lock_guard<std::mutex> guard(lock_);
  // A function outside this range is refused even with no error queued, and its code replaces any
  // queued one that Record has just used up.
  if (function < SETRTS || function > CLRDTR) {
    Record("EscapeCommFunction", Str(h) + "," + std::to_string(function));
    lastError = 87;
    return false;
  }
  return !Record("EscapeCommFunction", Str(h) + "," + std::to_string(function));
}

bool FakeComm::SetCommBreak(Handle h) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (Record("SetCommBreak", Str(h))) return false;
  }
  // Called after the lock is released: a callback that calls Feed would otherwise block on it for
  // good.
  if (onBreak) onBreak(true);
  return true;
}

bool FakeComm::ClearCommBreak(Handle h) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (Record("ClearCommBreak", Str(h))) return false;
  }
  if (onBreak) onBreak(false);
  return true;
}

bool FakeComm::PurgeComm(Handle h, std::uint32_t flags) {
  std::lock_guard<std::mutex> guard(lock_);
  return !Record("PurgeComm", Str(h) + "," + std::to_string(flags));
}

bool FakeComm::ClearCommError(Handle h, std::uint32_t& errors, ComStat& stat) {
  std::lock_guard<std::mutex> guard(lock_);
  if (Record("ClearCommError", Str(h))) return false;
  errors = 0;
  stat.cbInQue = queueIn;
  stat.cbOutQue = queueOut;
  return true;
}

bool FakeComm::GetCommModemStatus(Handle h, std::uint32_t& status) {
  std::lock_guard<std::mutex> guard(lock_);
  if (Record("GetCommModemStatus", Str(h))) return false;
  status = modemStatus_;
  return true;
}

bool FakeComm::ReadFile(Handle h, void* buffer, std::uint32_t count, std::uint32_t& transferred, Overlapped&) {
  std::lock_guard<std::mutex> guard(lock_);
  if (Record("ReadFile", Str(h) + "," + std::to_string(count))) return false;
  // A scripted pending read comes before any input, which stays queued. The buffer is remembered
  // for CompletePendingRead or CancelIo to fill.
  if (pending_["ReadFile"] > 0) {
    --pending_["ReadFile"];
    pendingBuffer_ = buffer;
    pendingTransferred_ = 0;
    lastError = IoPending;
    return false;
  }
  // Gives at most one byte a call, whatever the count. With no input it succeeds with 0 bytes, as
  // a read that timed out does.
  transferred = 0;
  if (!input_.empty() && count > 0) {
    *static_cast<char*>(buffer) = input_.front();
    input_.pop_front();
    transferred = 1;
  }
  return true;
}

bool FakeComm::WriteFile(Handle h, const void* buffer, std::uint32_t count, std::uint32_t& transferred, Overlapped&) {
  std::string text(static_cast<const char*>(buffer), count);
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (Record("WriteFile", Str(h) + "," + std::to_string(count))) return false;
    std::uint32_t taken = count;
    if (!shortWrites_.empty()) {
      // With 10 bytes offered and 4 scripted, only the first 4 reach written_ and the callback; a
      // scripted value above the count has no effect.
      taken = std::min(count, shortWrites_.front());
      shortWrites_.pop_front();
      text.resize(taken);
    }
    written_ += text;
    // A pending write is already in written_, and GetOverlappedResult gives its length. onWrite is
    // not called for it.
    if (pending_["WriteFile"] > 0) {
      --pending_["WriteFile"];
      pendingTransferred_ = taken;
      lastError = IoPending;
      return false;
    }
    transferred = taken;
  }
  if (onWrite) onWrite(text);
  return true;
}

bool FakeComm::GetOverlappedResult(Handle h, Overlapped&, std::uint32_t& transferred) {
  std::lock_guard<std::mutex> guard(lock_);
  if (Record("GetOverlappedResult", Str(h))) return false;
  // Does not wait: a read still pending reports 0 bytes until CompletePendingRead sets 1.
  transferred = pendingTransferred_;
  return true;
}

bool FakeComm::CancelIo(Handle h, Overlapped& ov) {
  std::lock_guard<std::mutex> guard(lock_);
  // Plays a byte that arrives just as the read is cancelled. It shows only in the buffer and in
  // the Overlapped fields, since pendingTransferred_ stays as it was.
  if (byteAtCancel_ >= 0 && pendingBuffer_) {
    *static_cast<char*>(pendingBuffer_) = static_cast<char>(byteAtCancel_);
    ov.Internal = 0;
    ov.InternalHigh = 1;
    byteAtCancel_ = -1;
  }
  // Forgetting the buffer keeps a later CompletePendingRead from writing into memory the caller
  // may have given up.
  pendingBuffer_ = nullptr;
  return !Record("CancelIo", Str(h));
}

bool FakeComm::CloseHandle(Handle h) {
  bool failed;
  {
    std::lock_guard<std::mutex> guard(lock_);
    failed = Record("CloseHandle", Str(h));
    // The handle counts as closed even if the call is made to fail, and the notify below frees a
    // thread waiting on it.
    open_[h] = false;
  }
  changed_.notify_all();
  return !failed;
}

EventHandle FakeComm::CreateEventA(bool manualReset, bool initialState) {
  std::lock_guard<std::mutex> guard(lock_);
  Record("CreateEventA", std::to_string(manualReset) + "," + std::to_string(initialState));
  return 1;
}

// Returns at once whatever the timeout; without a scripted result the event counts as signalled.
std::uint32_t FakeComm::WaitForSingleObject(EventHandle event, std::uint32_t milliseconds) {
  std::lock_guard<std::mutex> guard(lock_);
  if (Record("WaitForSingleObject", std::to_string(event) + "," + std::to_string(milliseconds))) return WAIT_FAILED;
  if (waitResults_.empty()) return WAIT_OBJECT_0;
  const std::uint32_t result = waitResults_.front();
  waitResults_.pop_front();
  return result;
}

bool FakeComm::SetEvent(EventHandle event) {
  std::lock_guard<std::mutex> guard(lock_);
  return !Record("SetEvent", std::to_string(event));
}

bool FakeComm::ResetEvent(EventHandle event) {
  std::lock_guard<std::mutex> guard(lock_);
  return !Record("ResetEvent", std::to_string(event));
}

bool FakeComm::CloseEvent(EventHandle event) {
  std::lock_guard<std::mutex> guard(lock_);
  return !Record("CloseEvent", std::to_string(event));
}

void FakeComm::Sleep(std::uint32_t milliseconds) {
  bool real = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Record("Sleep", std::to_string(milliseconds));
    real = realPauses_;
  }
  // Pauses outside the lock, so that other threads can go on using the fake meanwhile.
  if (real) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  } else {
    std::this_thread::yield();  // only let the other thread run
  }
}

std::uint32_t FakeComm::GetLastError() { return lastError; }

std::string FakeComm::FormatMessageA(std::uint32_t code) { return "system text " + std::to_string(code); }

}  // namespace kup::test
