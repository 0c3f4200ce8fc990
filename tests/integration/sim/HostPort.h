#pragma once
// The updater's end of the line, done by hand: the port opened raw at 9600 8N2, bytes
// written and read one at a time with a time limit.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kup::sim::test {

class HostPort {
 public:
  explicit HostPort(const std::string& path);  // throws when the port cannot be opened
  ~HostPort();
  HostPort(const HostPort&) = delete;
  HostPort& operator=(const HostPort&) = delete;

  void Write(std::string_view text);
  // Writes what the line takes until it has taken no byte for `stall`; the bytes written.
  std::size_t WriteSome(std::string_view text, std::chrono::milliseconds stall);
  // The next byte within `limit`; nothing when none came or the line is gone.
  std::optional<std::uint8_t> Read(std::chrono::milliseconds limit);
  // Both queues emptied, as an updater does once it has set the port up.
  void EmptyQueues();
  // The device end went away: the sim closed its side.
  bool Gone() const { return gone_; }
  void Close();

 private:
  int fd_ = -1;
  bool gone_ = false;
};

}  // namespace kup::sim::test
