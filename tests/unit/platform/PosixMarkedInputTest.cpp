// The bytes a tty hands over with the parity check on: marks undone, errors kept for
// ClearCommError. A pty never makes a parity error, so the stream is written out here as the
// line discipline delivers it.
#include "platform/posix/MarkedInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CommTypes.h"

namespace kup::platform::posix {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes DecodeWhole(MarkedInput& input, Bytes raw) {
  raw.resize(input.Decode(raw.data(), raw.size()));
  return raw;
}

TEST(MarkedInput, MarksAreUndoneAndTheErrorsKept) {
  struct Case {
    const char* what;
    Bytes raw;
    Bytes received;
    std::uint32_t errors;
  };
  const Case cases[] = {
      {"plain bytes, zeros among them", {0x3A, 0x00, 0x7F, 0x80, 0xFE}, {0x3A, 0x00, 0x7F, 0x80, 0xFE}, 0},
      {"a real 0xFF comes doubled", {0x51, 0xFF, 0xFF, 0x59}, {0x51, 0xFF, 0x59}, 0},
      {"two real 0xFF in a row", {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF}, 0},
      {"a byte with a parity error arrives as received",
       {0x20, 0xFF, 0x00, 0x51, 0x59},
       {0x20, 0x51, 0x59},
       CE_RXPARITY},
      {"a 0xFF with a parity error", {0xFF, 0x00, 0xFF, 0x41}, {0xFF, 0x41}, CE_RXPARITY},
      {"a break is a zero byte", {0x20, 0xFF, 0x00, 0x00}, {0x20, 0x00}, CE_BREAK},
      {"both kinds", {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x33}, {0x00, 0x33}, CE_BREAK | CE_RXPARITY},
      {"nothing", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MarkedInput input;
    EXPECT_EQ(DecodeWhole(input, c.raw), c.received);
    EXPECT_EQ(input.TakeErrors(), c.errors);
    EXPECT_EQ(input.TakeErrors(), 0u) << "the errors are cleared when taken";
  }
}

TEST(MarkedInput, ASequenceSplitAcrossReadsIsUndoneWhole) {
  const Bytes raw{0x51, 0xFF, 0xFF, 0x52, 0xFF, 0x00, 0x53, 0x54};
  const Bytes received{0x51, 0xFF, 0x52, 0x53, 0x54};
  // Every way of cutting the stream in three reads.
  for (std::size_t first = 0; first <= raw.size(); ++first) {
    for (std::size_t second = first; second <= raw.size(); ++second) {
      SCOPED_TRACE(std::to_string(first) + "/" + std::to_string(second));
      MarkedInput input;
      Bytes got;
      for (const auto& [from, to] :
           {std::pair{std::size_t{0}, first}, std::pair{first, second}, std::pair{second, raw.size()}}) {
        const Bytes part =
            DecodeWhole(input, Bytes(raw.begin() + static_cast<long>(from), raw.begin() + static_cast<long>(to)));
        got.insert(got.end(), part.begin(), part.end());
      }
      EXPECT_EQ(got, received);
      EXPECT_EQ(input.TakeErrors(), CE_RXPARITY);
    }
  }
}

TEST(MarkedInput, APurgeForgetsASequenceBegun) {
  MarkedInput input;
  EXPECT_EQ(DecodeWhole(input, {0x41, 0xFF}), (Bytes{0x41}));
  input.Reset();
  // The queue with the rest of the mark was discarded: what comes next is plain data.
  EXPECT_EQ(DecodeWhole(input, {0x00, 0x42}), (Bytes{0x00, 0x42}));
  EXPECT_EQ(input.TakeErrors(), 0u);
}

}  // namespace
}  // namespace kup::platform::posix
