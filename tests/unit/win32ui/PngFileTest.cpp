// The grab's PNG: what a reader checks (signature, chunk lengths and CRCs, the zlib stream
// with its stored blocks and Adler-32) and that the rows come back unchanged.
#include "ui/win32/PngFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using kup::ui::win32::Adler32;
using kup::ui::win32::Crc32;
using kup::ui::win32::EncodePng;

std::uint32_t BigEndian(const std::vector<std::uint8_t>& data, std::size_t at) {
  return std::uint32_t{data.at(at)} << 24 | std::uint32_t{data.at(at + 1)} << 16 | std::uint32_t{data.at(at + 2)} << 8 |
         data.at(at + 3);
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// The chunks of a PNG, each checked against its CRC on the way.
std::vector<Chunk> Chunks(const std::vector<std::uint8_t>& png) {
  const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8), signature);
  std::vector<Chunk> chunks;
  std::size_t at = 8;
  while (at < png.size()) {
    const std::uint32_t length = BigEndian(png, at);
    const auto start = png.begin() + static_cast<std::ptrdiff_t>(at + 4);
    Chunk chunk{std::string(start, start + 4), std::vector<std::uint8_t>(start + 4, start + 4 + length)};
    EXPECT_EQ(BigEndian(png, at + 8 + length), Crc32(png.data() + at + 4, 4 + length)) << chunk.type;
    chunks.push_back(std::move(chunk));
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size());
  return chunks;
}

// The data of a zlib stream made of stored blocks; every block's length checked against its
// complement, and only the last one marked final.
std::vector<std::uint8_t> Inflated(const std::vector<std::uint8_t>& stream, int& blocks) {
  EXPECT_EQ(stream.at(0), 0x78);
  EXPECT_EQ((stream.at(0) << 8 | stream.at(1)) % 31, 0);  // the header's check bits
  std::vector<std::uint8_t> data;
  std::size_t at = 2;
  blocks = 0;
  for (bool last = false; !last;) {
    const std::uint8_t header = stream.at(at);
    EXPECT_EQ(header & 0x06, 0) << "a stored block";
    last = (header & 1) != 0;
    const unsigned length = stream.at(at + 1) | stream.at(at + 2) << 8;
    const unsigned complement = stream.at(at + 3) | stream.at(at + 4) << 8;
    EXPECT_EQ(length ^ 0xFFFFu, complement);
    const auto start = stream.begin() + static_cast<std::ptrdiff_t>(at + 5);
    data.insert(data.end(), start, start + length);
    at += 5 + length;
    ++blocks;
  }
  EXPECT_EQ(at + 4, stream.size());
  EXPECT_EQ(BigEndian(stream, at), Adler32(data));
  return data;
}

TEST(PngFile, ChecksumsMatchTheirPublishedValues) {
  const std::vector<std::uint8_t> iend = Bytes("IEND");
  EXPECT_EQ(Crc32(iend.data(), iend.size()), 0xAE426082u);
  const std::vector<std::uint8_t> digits = Bytes("123456789");
  EXPECT_EQ(Crc32(digits.data(), digits.size()), 0xCBF43926u);
  EXPECT_EQ(Adler32(Bytes("Wikipedia")), 0x11E60398u);
  EXPECT_EQ(Adler32({}), 1u);
}

TEST(PngFile, PicturesComeBackRowByRow) {
  // A tiny picture in one block, and one whose rows need several (65535 bytes at most each).
  const struct { int width, height, blocks; } cases[] = {{2, 3, 1}, {1, 1, 1}, {300, 100, 2}, {640, 400, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(c.width) * c.height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7 + i / 251);

    const std::vector<Chunk> chunks = Chunks(EncodePng(c.width, c.height, rgb));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    ASSERT_EQ(chunks[0].data.size(), 13u);
    EXPECT_EQ(BigEndian(chunks[0].data, 0), static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(BigEndian(chunks[0].data, 4), static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(std::vector<std::uint8_t>(chunks[0].data.begin() + 8, chunks[0].data.end()),
              (std::vector<std::uint8_t>{8, 2, 0, 0, 0}));
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_TRUE(chunks[2].data.empty());

    int blocks = 0;
    const std::vector<std::uint8_t> rows = Inflated(chunks[1].data, blocks);
    EXPECT_EQ(blocks, c.blocks);
    const std::size_t rowBytes = static_cast<std::size_t>(c.width) * 3;
    ASSERT_EQ(rows.size(), (rowBytes + 1) * c.height);
    for (int y = 0; y < c.height; ++y) {
      const std::size_t at = (rowBytes + 1) * y;
      EXPECT_EQ(rows[at], 0) << "no filter, row " << y;
      EXPECT_TRUE(std::equal(rows.begin() + at + 1, rows.begin() + at + 1 + rowBytes, rgb.begin() + rowBytes * y))
          << "row " << y;
    }
  }
}

}  // namespace
