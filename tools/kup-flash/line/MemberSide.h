#pragma once
// This process as a member of a gang: its input first hands it the image to send, and then
// its end (the parent closed it, or died) cancels the run like Ctrl-C, so that its clean-up
// still runs; the protocol's lines go to the parent on its standard output (MemberOutput).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kup::flash {

class MemberSide {
 public:
  MemberSide();
  ~MemberSide();
  MemberSide(const MemberSide&) = delete;
  MemberSide& operator=(const MemberSide&) = delete;

  // The image table the parent checked, read from our input; false with error when the input
  // ends first or does not begin with one. Before WatchInput.
  bool ReceiveImage(std::vector<std::uint8_t>& table, std::string& error);
  // From now on the end of our input calls onCancel, from a thread of its own.
  void WatchInput(std::function<void()> onCancel);

  // One line of the protocol to the parent, whole.
  void Send(const std::string& line);

 private:
  int toParent_ = -1;
};

}  // namespace kup::flash
