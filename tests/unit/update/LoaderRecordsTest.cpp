/*
 * Holds the loader's text records to a fixed layout: a colon, then hex pairs for count, two
 * address bytes, type, payload and checksum, which together sum to 0 mod 256. Data records are
 * built into a caller's string from a block that brings its own checksum, and the builder returns
 * the block's sum, so 0 means sound. Security and end records are constants, while erase records
 * are made per chip number. Texts are decoded with the RecordText.h helpers and compared with the
 * settings arrays or the block they came from.
 */
#include "update/LoaderRecords.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

#include "tests/unit/update/RecordText.h"
#include "update/LoaderSettings.h"

namespace kup::update {
namespace {

using test::IsRecordText;
using test::RecordBytes;
using test::RecordSum;

// 64 data bytes 0x00..0x3F and a checksum byte that makes the block sound for number.
std::array<std::uint8_t, 65> SoundBlockBytes(std::uint16_t number) {
  std::array<std::uint8_t, 65> bytes{};
  for (std::size_t i = 0; i < 64; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  bytes[64] = 0;
  // The sum is taken with the checksum byte at 0, then what is missing to 0x100 is stored. For
  // number 0 the count adds 0x40 and the data 0x7E0, so the sum is 0x20 and the checksum 0xE0; a
  // sum of 0 would give 0x100, which the cast cuts to 0.
  bytes[64] = static_cast<std::uint8_t>(0x100 - BlockSum({number, bytes.data(), 0}));
  return bytes;
}

TEST(DataRecord, HeadCarriesAddressAndTypeOfTheBlockNumber) {
  struct Case {
    std::uint16_t number;
    const char* head;
  };
  // The address is the low 16 bits of number * 64 and the type is the high byte of number. 1916 is
  // 0x077C; times 64 it is 0x1DF00, so the address is DF00 and the type 07.
  const Case cases[] = {
      {0, ":40000000"},   {1, ":40004000"},    {4, ":40010000"},    {42, ":400A8000"},     {185, ":402E4000"},
      {256, ":40400001"}, {1024, ":40000004"}, {1916, ":40DF0007"}, {0xFFFE, ":40FF80FF"},
  };
  std::string text;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const auto bytes = SoundBlockBytes(c.number);
    EXPECT_EQ(BuildDataRecord({c.number, bytes.data(), 0}, text), 0);
    EXPECT_EQ(text.substr(0, 9), c.head);
    EXPECT_EQ(text.size(), DataRecordLength);
    EXPECT_TRUE(IsRecordText(text)) << text;
    EXPECT_EQ(RecordSum(text), 0) << text;
  }
}

TEST(DataRecord, CarriesTheBlockBytesInOrderAndTheStoredChecksum) {
  auto bytes = SoundBlockBytes(1916);
  bytes[10] = 0xAB;  // now unsound: the stored checksum no longer fits
  std::string text;
  const std::uint8_t sum = BuildDataRecord({1916, bytes.data(), 0}, text);
  // Byte 10 went from 0x0A to 0xAB, so a sum that was 0 is now 0xA1.
  EXPECT_NE(sum, 0);
  EXPECT_EQ(sum, BlockSum({1916, bytes.data(), 0}));
  // The whole text is still built, with the checksum as stored, not recomputed.
  ASSERT_EQ(text.size(), DataRecordLength);
  const auto fields = RecordBytes(text);
  ASSERT_EQ(fields.size(), 4u + 65u);
  for (std::size_t i = 0; i < 65; ++i) EXPECT_EQ(fields[4 + i], bytes[i]) << "byte " << i;
  EXPECT_EQ(RecordSum(text), sum);
}

TEST(DataRecord, ReplacesTheTextAndKeepsItsBuffer) {
  const auto first = SoundBlockBytes(0);
  const auto second = SoundBlockBytes(1024);
  std::string text = "left over from before, longer than nothing";
  text.reserve(DataRecordLength);
  // Taken after reserve: with room for a whole record, the builds below must not reallocate, or
  // this pointer would no longer match.
  const char* buffer = text.data();
  BuildDataRecord({0, first.data(), 0}, text);
  const std::string firstText = text;
  BuildDataRecord({1024, second.data(), 0}, text);
  EXPECT_EQ(text.data(), buffer);
  EXPECT_EQ(text.size(), DataRecordLength);
  EXPECT_EQ(text.substr(0, 9), ":40000004");
  EXPECT_NE(text, firstText);
  BuildDataRecord({0, first.data(), 0}, text);
  EXPECT_EQ(text, firstText);
}

TEST(SecurityRecord, IsTheSettingsCodeWithTypeB0AndItsChecksum) {
  const std::string_view text = SecurityRecord();
  EXPECT_EQ(text.size(), SecurityRecordLength);
  EXPECT_TRUE(IsRecordText(text)) << text;
  EXPECT_EQ(text.substr(0, 9), ":0C0000B0");
  const auto bytes = RecordBytes(text);
  ASSERT_EQ(bytes.size(), 4u + 12u + 1u);
  for (std::size_t i = 0; i < SecurityCode.size(); ++i) EXPECT_EQ(bytes[4 + i], SecurityCode[i]);
  EXPECT_EQ(RecordSum(text), 0);
  EXPECT_EQ(SecurityRecord().data(), text.data()) << "a constant, not built per call";
}

TEST(EraseRecord, ChipsOneToSevenDifferOnlyInTypeAndChecksum) {
  const std::string first = EraseRecord(1);
  for (int chip = 1; chip <= 7; ++chip) {
    SCOPED_TRACE(chip);
    const std::string text = EraseRecord(chip);
    EXPECT_EQ(text.size(), EraseRecordLength);
    EXPECT_TRUE(IsRecordText(text)) << text;
    EXPECT_EQ(RecordSum(text), 0) << text;
    const auto bytes = RecordBytes(text);
    ASSERT_EQ(bytes.size(), 4u + 24u + 1u);
    EXPECT_EQ(bytes[0], 0x18);
    EXPECT_EQ(bytes[3], 0xB0 + chip);
    for (std::size_t i = 0; i < ErasePayload.size(); ++i) EXPECT_EQ(bytes[4 + i], ErasePayload[i]);
    // Same text apart from the type (characters 7, 8) and the checksum (the last two).
    EXPECT_EQ(text.substr(0, 7), ":180000");
    // The 9 head characters are followed by 24 payload bytes as 48 digits, which puts the checksum
    // at 57.
    EXPECT_EQ(text.substr(9, 48), first.substr(9, 48));
    if (chip > 1) {
      EXPECT_NE(text.substr(7, 2), first.substr(7, 2));
      EXPECT_NE(text.substr(57, 2), first.substr(57, 2));
    }
  }
}

TEST(EraseRecord, RefusesChipsOutsideOneToSeven) {
  // Chip 0 would make type 0xB0, which is the security record's; 8 is the first chip past the
  // range.
  for (int chip : {-1, 0, 8, 255}) {
    SCOPED_TRACE(chip);
    EXPECT_THROW(EraseRecord(chip), std::out_of_range);
  }
}

TEST(EndRecord, IsTheLoadersOwnEndWithTypeFFAndChecksum01) {
  EXPECT_EQ(EndRecord, ":000000FF01");
  EXPECT_EQ(EndRecord.size(), EndRecordLength);
  EXPECT_EQ(RecordBytes(EndRecord), (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0xFF, 0x01}));
  EXPECT_EQ(RecordSum(EndRecord), 0);
}

TEST(LoaderSettings, PayloadHalvesShareTheCodesHeadAndHaveTailsOfTheirOwn) {
  // The halves start at bytes 0 and 12, each with 8 shared bytes and a 4-byte tail, so the tails
  // lie at 8 and 20.
  for (std::size_t half : {0u, 12u}) {
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(ErasePayload[half + i], SecurityCode[i]);
  }
  auto tail = [](const auto& bytes, std::size_t at) {
    return std::array<std::uint8_t, 4>{bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
  };
  EXPECT_NE(tail(ErasePayload, 8), tail(ErasePayload, 20));
  EXPECT_NE(tail(ErasePayload, 8), tail(SecurityCode, 8));
  EXPECT_NE(tail(ErasePayload, 20), tail(SecurityCode, 8));
}

}  // namespace
}  // namespace kup::update
