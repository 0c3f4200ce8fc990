#pragma once
// The fuzz targets' entry points, each taking one input as libFuzzer hands it over. They are
// linked into a fuzzer each (fuzz/, clang only) and into a unit test that replays the inputs
// kept in fuzz/regressions/ and the seeds in fuzz/corpus/ with any compiler.
// A broken promise of the code under test throws FuzzFailure; a memory fault is the
// sanitizer's to catch.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace kup::fuzz {

using Input = std::span<const std::uint8_t>;

class FuzzFailure : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

inline void Check(bool holds, const std::string& promise) {
  if (!holds) throw FuzzFailure(promise);
}

// kup-sim's record reader, and its loader, fed the bytes as the host sends them.
void RecordReaderInput(Input input);
// kup-mkimage's Intel HEX reader over a file's text, and the image built from what it read.
void IntelHexInput(Input input);
// The walk over an image table of any bytes, and the data records built from its blocks.
void ImageWalkInput(Input input);
// The rxMessage framing: start, end and append count in the first three bytes, then the line.
void MessageFramingInput(Input input);

struct Target {
  const char* name;  // the folder of its corpus and of its regressions
  void (*run)(Input);
};

inline constexpr Target Targets[] = {
    {"record_reader", RecordReaderInput},
    {"intel_hex", IntelHexInput},
    {"image_walk", ImageWalkInput},
    {"message_framing", MessageFramingInput},
};

}  // namespace kup::fuzz
