#pragma once
// Lines out of a stream of chunks, as a child's output arrives: a line ends at '\n', and a
// '\r' before it is dropped (a Windows program ends its lines with both), so that a line reads
// the same whichever system wrote it.
#include <cstddef>
#include <string>

namespace kup::platform {

class LineSplitter {
 public:
  void Append(const char* data, std::size_t size) { pending_.append(data, size); }
  // The next whole line, without its end; false when none is complete yet.
  bool Next(std::string& line);
  // At the stream's end: what is left after the last line end, if anything.
  bool Rest(std::string& line);

 private:
  std::string pending_;
  std::size_t start_ = 0;  // the first byte not yet taken
};

}  // namespace kup::platform
