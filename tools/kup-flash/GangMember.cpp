#include "GangMember.h"

#include <cstdio>

#include "GangProtocol.h"
#include "ProgressDisplay.h"
#include "platform/CancelSignals.h"
#include "platform/StandardStreams.h"

namespace kup::flash {

GangMember::GangMember() {
  // Its threads block in reads without a time-out: a cancel signal is the main thread's.
  const platform::CancelSignalsKeptFromNewThreads mainThreadOnly;
  toParent_ = platform::DuplicateStream(1);
  outRead_ = platform::CaptureStandardStream(1);
  errRead_ = platform::CaptureStandardStream(2);
  if (outRead_ >= 0) out_ = std::thread([this] { Forward(outRead_, &LogLine); });
  if (errRead_ >= 0) err_ = std::thread([this] { Forward(errRead_, &ErrorLine); });
  ProgressDisplay::ReportTo([this](int done, int total) { Send(ProgressLine(done, total)); });
}

bool GangMember::ReceiveImage(std::vector<std::uint8_t>& table, std::string& error) {
  std::string header;
  char byte = 0;
  // The header is short; a parent that sends anything else is not ours.
  while (header.size() < 32 && platform::ReadInput(&byte, 1) && byte != '\n') header += byte;
  const auto size = ParseImageHeader(header);
  if (!size) {
    error = "no image came from the gang";
    return false;
  }
  table.resize(*size);
  if (!platform::ReadInput(table.data(), table.size())) {
    error = "the image from the gang ended early";
    return false;
  }
  return true;
}

void GangMember::WatchInput(std::function<void()> onCancel) {
  const platform::CancelSignalsKeptFromNewThreads mainThreadOnly;
  // Blocks on our input until it ends; left running when we end first.
  std::thread([cancel = std::move(onCancel)] {
    char chunk[64];
    while (platform::ReadStream(0, chunk, sizeof chunk) > 0) {
    }
    cancel();
  }).detach();
}

GangMember::~GangMember() {
  Release();
  platform::CloseStream(toParent_);
}

void GangMember::Send(const std::string& line) {
  const std::lock_guard<std::mutex> guard(lock_);
  // A parent that is gone cancels us through our input; a failed write has nothing to add.
  (void)platform::WriteStream(toParent_, line + "\n");
}

void GangMember::Forward(int fd, std::string (*wrap)(const std::string&)) {
  std::string pending;
  char chunk[1024];
  long n = 0;
  while ((n = platform::ReadStream(fd, chunk, sizeof chunk)) > 0) {
    pending.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t end = 0; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      std::string line = pending.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Send(wrap(line));
    }
  }
  if (!pending.empty()) Send(wrap(pending));
  platform::CloseStream(fd);
}

void GangMember::Release() {
  ProgressDisplay::ReportTo({});
  std::fflush(stdout);
  std::fflush(stderr);
  // The pipes end with our ends of them; whatever is still in them is sent first.
  platform::ReleaseStandardStream(1);
  platform::ReleaseStandardStream(2);
  if (out_.joinable()) out_.join();
  if (err_.joinable()) err_.join();
}

void GangMember::Finish(const PortOutcome& outcome) {
  Release();
  Send(OutcomeLine(outcome));
}

}  // namespace kup::flash
