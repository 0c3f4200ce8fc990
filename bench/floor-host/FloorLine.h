#pragma once
// The floor's side of the line: a terminal device in raw 9600 8N2, one byte awaited at a
// time with a blocking poll, texts written whole. Nothing else: no event thread, no
// messages, no tick clock.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kup::bench {

class FloorLine {
 public:
  // Opens path; on failure Open() is false and Error() says why.
  explicit FloorLine(const std::string& path);
  ~FloorLine();
  FloorLine(const FloorLine&) = delete;
  FloorLine& operator=(const FloorLine&) = delete;

  bool Open() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }

  void SetBreak(bool on);
  bool Write(std::string_view text);
  // The next byte, or nothing once the bound has passed or the line failed.
  std::optional<std::uint8_t> ReadByte(std::chrono::milliseconds bound);

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace kup::bench
