#include "ReportWriter.h"

#include <cerrno>
#include <chrono>

#include "platform/ErrnoText.h"
#include "platform/FileIdentity.h"

namespace kup::flash {

namespace {

using namespace std::chrono_literals;

// How long a reader that takes nothing (a pipe, a terminal held by XOFF) is waited for with a
// line; once one was given up, the next lines wait a moment only, and at the end not at all:
// the lines behind it must not each cost the whole wait again.
constexpr auto ReaderBound = 10s;
constexpr auto StuckReaderBound = 250ms;

// Standard output or error when path is the file they lead to; nullptr otherwise.
std::FILE* SameStream(const std::string& path) {
  const std::string identity = platform::FileIdentity(path);
  if (identity.empty()) return nullptr;
  if (platform::StreamIdentity(1) == identity) return stdout;
  if (platform::StreamIdentity(2) == identity) return stderr;
  return nullptr;
}

}  // namespace

ReportWriter::ReportWriter(std::string path, Say say, const std::atomic<bool>* cancel)
    : path_(std::move(path)), say_(std::move(say)), cancel_(cancel) {
  if (path_.empty()) return;
  stream_ = SameStream(path_);
  if (stream_ == nullptr && !file_.Open(path_, openError_) && openError_.empty()) openError_ = "not opened";
  writer_ = std::thread([this] { Run(); });
}

ReportWriter::~ReportWriter() {
  if (!writer_.joinable()) return;
  Finish();
  {
    const std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  writer_.join();
  std::string ignored;
  (void)file_.Close(ignored);
}

std::size_t ReportWriter::Write(std::string line, std::string about, std::size_t port) {
  const std::lock_guard<std::mutex> guard(lock_);
  const std::size_t ticket = failures_.size();
  failures_.emplace_back();
  if (path_.empty()) {
    ++done_;
    return ticket;
  }
  queue_.push_back({std::move(line), std::move(about), port});
  changed_.notify_all();
  return ticket;
}

void ReportWriter::Finish() {
  std::unique_lock<std::mutex> guard(lock_);
  finishing_ = true;
  changed_.notify_all();
  changed_.wait(guard, [this] { return done_ == failures_.size(); });
  finishing_ = false;
}

std::string ReportWriter::CountText() const {
  const std::lock_guard<std::mutex> guard(lock_);
  if (notWritten_ == 0 || failures_.size() < 2) return {};
  return path_ + ": " + std::to_string(notWritten_) + " of " + std::to_string(failures_.size()) +
         " report lines were not written";
}

std::string ReportWriter::Failure(std::size_t ticket) const {
  const std::lock_guard<std::mutex> guard(lock_);
  return ticket < failures_.size() ? failures_[ticket] : std::string();
}

std::size_t ReportWriter::NotWritten() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return notWritten_;
}

std::size_t ReportWriter::Queued() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return failures_.size();
}

void ReportWriter::Run() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    changed_.wait(guard, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;
    const Line line = std::move(queue_.front());
    queue_.pop_front();
    const bool finishing = finishing_;
    const bool stuck = failing_;
    guard.unlock();
    std::string error;
    const bool written = Put(line.text, stuck, finishing, error);
    std::string said;
    guard.lock();
    const std::size_t ticket = done_++;
    if (!written) {
      failures_[ticket] = path_ + ": " + line.about + " was not written: " + error;
      ++notWritten_;
      if (!failing_) said = failures_[ticket];
    }
    failing_ = !written;
    changed_.notify_all();
    if (!said.empty()) {
      guard.unlock();
      if (say_) say_(line.port, said);
      guard.lock();
    }
  }
}

bool ReportWriter::Put(const std::string& text, bool stuck, bool finishing, std::string& error) {
  if (stream_ != nullptr) {
    // One call for the line: the stream's lock keeps it whole among the other writers' lines.
    errno = 0;
    if (std::fputs(text.c_str(), stream_) >= 0 && std::fflush(stream_) == 0) return true;
    error = errno != 0 ? platform::ErrnoText(errno) : "the stream failed";
    std::clearerr(stream_);
    return false;
  }
  if (!file_.IsOpen()) {
    error = openError_;
    return false;
  }
  const auto bound = !stuck      ? std::chrono::milliseconds(ReaderBound)
                     : finishing ? std::chrono::milliseconds(0)
                                 : std::chrono::milliseconds(StuckReaderBound);
  return file_.Append(text, bound, error, cancel_);
}

}  // namespace kup::flash
