/*
 * Feeds byte streams to the decoder and compares the data it lets through with the breaks and
 * framing errors it counts. In the stream FF opens a mark: FF FF is one data byte FF, FF 00 00 a
 * break, and FF 00 with another byte an error that swallows that byte. A decoder keeps its place
 * between calls, so each case gets a fresh one.
 */
#include "tools/kup-sim/MarkDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace kup::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MarkDecoder, TellsDataBreaksAndErrorsApart) {
  struct Case {
    const char* name;
    Bytes in;
    Bytes data;
    int breaks;
    int errors;
  };
  const Case cases[] = {
      {"plain data", {0x3A, 0x00, 0x7F, 0x80}, {0x3A, 0x00, 0x7F, 0x80}, 0, 0},
      {"a data byte FF comes doubled", {0x01, 0xFF, 0xFF, 0x02}, {0x01, 0xFF, 0x02}, 0, 0},
      {"a break", {0x20, 0xFF, 0x00, 0x00, 0x21}, {0x20, 0x21}, 1, 0},
      {"a break held long, reported twice", {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00}, {}, 2, 0},
      {"a byte with a framing error is dropped", {0x30, 0xFF, 0x00, 0x41, 0x31}, {0x30, 0x31}, 0, 1},
      {"a byte FF with an error", {0xFF, 0x00, 0xFF, 0xFF, 0xFF}, {0xFF}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkDecoder decoder;
    Bytes data;
    const auto counts = decoder.Decode(c.in, data);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(counts.breaks, c.breaks);
    EXPECT_EQ(counts.errors, c.errors);
  }
}

TEST(MarkDecoder, ASequenceSplitAcrossReadsIsStillOne) {
  const Bytes stream{0x51, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x52};
  // Both end cuts count too: one read is then empty. Cut 3 leaves FF 00 waiting for its 00 in the
  // second read.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    MarkDecoder decoder;
    Bytes data;
    const auto first = decoder.Decode(std::span(stream).first(cut), data);
    const auto second = decoder.Decode(std::span(stream).subspan(cut), data);
    EXPECT_EQ(data, (Bytes{0x51, 0xFF, 0x52}));
    EXPECT_EQ(first.breaks + second.breaks, 1);
  }
}

}  // namespace
}  // namespace kup::sim
