#include "MemberSide.h"

#include <thread>

#include "MemberProtocol.h"
#include "platform/CancelSignals.h"
#include "platform/StandardStreams.h"

namespace kup::flash {

MemberSide::MemberSide() : toParent_(platform::DuplicateStream(1)) {}

bool MemberSide::ReceiveImage(std::vector<std::uint8_t>& table, std::string& error) {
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

void MemberSide::WatchInput(std::function<void()> onCancel) {
  const platform::CancelSignalsKeptFromNewThreads mainThreadOnly;
  // Blocks on our input until it ends; left running when we end first.
  std::thread([cancel = std::move(onCancel)] {
    char chunk[64];
    while (platform::ReadStream(0, chunk, sizeof chunk) > 0) {
    }
    cancel();
  }).detach();
}

MemberSide::~MemberSide() { platform::CloseStream(toParent_); }

void MemberSide::Send(const std::string& line) {
  // A parent that is gone cancels us through our input; a failed write has nothing to add.
  (void)platform::WriteStream(toParent_, line + "\n");
}

}  // namespace kup::flash
