/*
 * Checks the judgement on a finished run: Judge compares what the run counted and what the flash
 * holds with the expected image and returns the reasons against it, where none means good. The
 * tests build an image table by hand, let ParseImage read it, and then erase and program a Flash
 * rightly or wrongly. Run and image may each be null. ParseImage's refusals and the one-line
 * Summary are tested on their own.
 */
#include "tools/kup-sim/Verdict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kup::sim {
namespace {

// An image table: chip mask, blocks filled with a byte each, terminator. Checksums do not
// matter to the verdict and are left 0.
std::vector<std::uint8_t> Table(std::uint8_t mask, const std::vector<std::pair<int, std::uint8_t>>& blocks,
                                bool terminated = true) {
  std::vector<std::uint8_t> table{mask};
  for (const auto& [number, fill] : blocks) {
    // Low byte first: block 1030 is 0406 hex and goes in as 06 04.
    table.push_back(std::uint8_t(number & 0xFF));
    table.push_back(std::uint8_t(number >> 8));
    table.insert(table.end(), 64, fill);
    table.push_back(0);
  }
  // Stands where the next block number would be; leaving it out makes a table that breaks off.
  if (terminated) table.insert(table.end(), {0xFF, 0xFF});
  return table;
}

std::string Joined(const std::vector<std::string>& reasons) {
  std::string text;
  for (const auto& r : reasons) text += (text.empty() ? "" : "; ") + r;
  return text;
}

class VerdictTest : public ::testing::Test {
 protected:
  // Mask 06 has bits 1 and 2 set, for chips 1 and 2. Block 3 lies in chip 1, blocks 1024 and 1030
  // in chip 2. If the image is refused, the fatal failure keeps the test body from running.
  void SetUp() override {
    std::string error;
    auto image = ParseImage(Table(0x06, {{3, 0x33}, {1024, 0x44}, {1030, 0x55}}), error);
    ASSERT_TRUE(image) << error;
    image_ = *image;
    // A fresh RunCounts has no end record, which alone would be a reason.
    run_.endReceived = true;
  }
  // What a correct update of image_ leaves.
  void Program() {
    // Erasing comes first because it wipes the chip's blocks. Both chips of the mask must be
    // erased, or Judge reports them.
    flash_.Erase(1);
    flash_.Erase(2);
    for (std::size_t i = 0; i < image_.blocks.size(); ++i) flash_.Program(image_.blocks[i], image_.data[i]);
  }
  std::string Judged() { return Joined(Judge(&run_, flash_, &image_)); }

  ExpectedImage image_;
  Flash flash_;
  RunCounts run_;
};

TEST_F(VerdictTest, ACompleteUpdateIsGood) {
  Program();
  EXPECT_EQ(Judged(), "");
}

TEST_F(VerdictTest, AHostThatBrokeTheLoadersContractIsBadWhateverItLeft) {
  Program();
  EXPECT_EQ(Joined(Judge(&run_, flash_, &image_, "record 2 was sent before the answer to record 1")),
            "the host broke the loader's contract: record 2 was sent before the answer to record 1");
  // A breach of the contract does not hide the other reasons: it comes first and the missing end
  // record follows, even with no image to compare.
  run_.endReceived = false;
  EXPECT_EQ(Joined(Judge(&run_, flash_, nullptr, "record 3 (erase of chip 1) after the erase of chip 2")),
            "the host broke the loader's contract: record 3 (erase of chip 1) after the erase of chip 2; "
            "the end record was not received");
}

TEST_F(VerdictTest, SaysWhatIsWrong) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas capture nothing; what they may spoil is
    // handed to them.
    void (*spoil)(Flash&, RunCounts&);
    const char* reasons;
  };
  // Erasing chip 2 again loses both 1024 and 1030, so the reason gives their number and the first.
  // Block 1100 is not in the image; it starts at 1100 * 64 = 70400, which is 11300 hex.
  const Case cases[] = {
      {"no end record", [](Flash&, RunCounts& r) { r.endReceived = false; }, "the end record was not received"},
      {"a NAK", [](Flash&, RunCounts& r) { r.naks = 2; }, "2 NAK(s) sent"},
      {"a block missing after a new erase",
       [](Flash& f, RunCounts&) {
         f.Erase(1);  // block 3 gone
       },
       "block 3 missing"},
      {"blocks missing and an extra one",
       [](Flash& f, RunCounts&) {
         f.Erase(2);
         f.Program(1100, std::vector<std::uint8_t>(64, 0x00));
       },
       "2 blocks missing (first: block 1024); byte address 11300 is 00 outside the image, expected FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The loop shares one fixture, so flash and counts start afresh; otherwise the damage of one
    // case would show in the next.
    flash_ = Flash();
    run_ = RunCounts{};
    run_.endReceived = true;
    Program();
    c.spoil(flash_, run_);
    EXPECT_EQ(Judged(), c.reasons);
  }
}

TEST_F(VerdictTest, EveryChipOfTheMaskMustBeErasedEvenWithoutBlocks) {
  std::string error;
  // Mask 0E selects chips 1, 2 and 3, but the only block lies in chip 1. Chip 2 is then left
  // unerased, which no block comparison would show.
  const auto image = ParseImage(Table(0x0E, {{3, 0x33}}), error);
  ASSERT_TRUE(image) << error;
  flash_.Erase(1);
  flash_.Erase(3);
  flash_.Program(3, image->data[0]);
  EXPECT_EQ(Joined(Judge(&run_, flash_, &*image)), "chip 2 selected by the chip mask is not erased");
}

TEST_F(VerdictTest, AProgrammedBlockWithOtherBytesDiffers) {
  flash_.Erase(1);
  flash_.Erase(2);
  std::vector<std::uint8_t> other(image_.data[0].begin(), image_.data[0].end());
  // Bytes in a block count from 0, as the reason does.
  other[17] = 0x34;
  flash_.Program(image_.blocks[0], other);
  for (std::size_t i = 1; i < image_.blocks.size(); ++i) flash_.Program(image_.blocks[i], image_.data[i]);
  EXPECT_EQ(Judged(), "block 3 byte 17 is 34, expected 33");
}

TEST(Verdict, WithoutAnImageTheRunDecides) {
  Flash flash;
  RunCounts run;
  // Without a run that is the only reason; the end record is not mentioned.
  EXPECT_EQ(Joined(Judge(nullptr, flash, nullptr)), "no run: the device never powered up");
  EXPECT_EQ(Joined(Judge(&run, flash, nullptr)), "the end record was not received");
  run.endReceived = true;
  EXPECT_EQ(Joined(Judge(&run, flash, nullptr)), "");
}

TEST(Verdict, RefusesImagesThatCannotBeOne) {
  // Block 7168 would begin at byte 7168 * 64, or 70000 hex. The doubled block is refused by its
  // number.
  const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
      {{}, "empty"},
      {Table(0x02, {{3, 1}}, false), "the table ends without its terminator"},
      {Table(0x02, {{7168, 1}}), "block 7168 lies outside the flash"},
      {Table(0x02, {{5, 1}, {5, 2}}), "block 5 occurs twice"},
  };
  for (const auto& [table, expected] : cases) {
    std::string error;
    EXPECT_FALSE(ParseImage(table, error));
    EXPECT_EQ(error, expected);
  }
  std::string error;
  // No bytes at all are refused, but a mask and a terminator with no blocks between them make a
  // valid image.
  const auto empty = ParseImage(Table(0x0E, {}), error);
  ASSERT_TRUE(empty) << error;
  EXPECT_TRUE(empty->blocks.empty());
  EXPECT_EQ(empty->chipMask, 0x0E);
}

TEST(Verdict, SummarySaysWhatCame) {
  RunCounts run;
  run.records = 9;
  // The text names slots 1 to 4: security, erase, data and end. They add up to 1 + 3 + 2 + 0 = 6;
  // the 9 records that came are not printed.
  run.accepted = {0, 1, 3, 2, 0};
  run.chipsErased = {1, 2, 3};
  run.naks = 3;
  EXPECT_EQ(Summary(2, run),
            "run 2: 6 records accepted (security 1, erase 3, data 2, end 0); chips erased: 1 2 3; NAKs: 3; "
            "no end record");
}

}  // namespace
}  // namespace kup::sim
