/*
 * Feeds record texts to the Loader one byte at a time and checks its answers, its counts and what
 * reaches the Flash. The fixture gives the loader the same security record and erase payload that
 * the builders here produce, so an unaltered record matches. A test climbs as far as it needs
 * through security record, chip erase, data blocks and end record, in that order. The flash
 * contents outlive StartRun, while the counts and the unlocked state do not.
 */
#include "tools/kup-sim/Loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/sim/RecordMaker.h"

namespace kup::sim {
namespace {

using test::MakeDataRecord;
using test::MakeRecord;

const std::vector<std::uint8_t> Code = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0xA0, 0xA1, 0xA2, 0xA3};

// Gives 24 bytes: the first eight of Code, four more, the same eight again and a last four. The
// refusal test relies on this length when it alters index 23, the final byte.
std::vector<std::uint8_t> Payload() {
  std::vector<std::uint8_t> payload(Code.begin(), Code.begin() + 8);
  for (unsigned b : {0xB0u, 0xB1u, 0xB2u, 0xB3u}) payload.push_back(std::uint8_t(b));
  payload.insert(payload.end(), Code.begin(), Code.begin() + 8);
  for (unsigned b : {0xC0u, 0xC1u, 0xC2u, 0xC3u}) payload.push_back(std::uint8_t(b));
  return payload;
}

std::string SecurityRecordBytes() { return MakeRecord(0, 0xB0, Code); }
// The payload is the same for every chip; only the second argument tells them apart, so chip 2
// gives 0xB2.
std::string EraseRecordBytes(int chip) { return MakeRecord(0, std::uint8_t(0xB0 + chip), Payload()); }

class LoaderTest : public ::testing::Test {
 protected:
  LoaderTest() : loader_(LoaderKeys{SecurityRecordBytes(), Payload()}, flash_) { loader_.StartRun(); }

  // Feeds a whole text; the answers it produced.
  std::vector<Reply> Send(const std::string& text) {
    // Feed yields an answer only at a byte that settles something, so a text cut off inside a
    // record can leave this list empty.
    std::vector<Reply> replies;
    for (char c : text) {
      if (auto reply = loader_.Feed(std::uint8_t(c))) replies.push_back(*reply);
    }
    return replies;
  }
  // The one answer a record gets.
  Reply Answer(const std::string& text) {
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // With no answer at all the caller gets a default Reply and carries on.
    auto replies = Send(text);
    EXPECT_EQ(replies.size(), 1u) << text;
    return replies.empty() ? Reply{} : replies.front();
  }

  // Declared ahead of loader_, which is constructed with it: members are built in this order and
  // destroyed in reverse.
  Flash flash_;
  Loader loader_;
};

TEST_F(LoaderTest, AWholeUpdateProgramsTheFlashAndIsCounted) {
  EXPECT_EQ(Answer(SecurityRecordBytes()).byte, Ack);
  EXPECT_EQ(Answer(EraseRecordBytes(1)).byte, Ack);
  EXPECT_EQ(Answer(EraseRecordBytes(2)).byte, Ack);
  // The first and last block of chip 1, the first of chip 2, a block whose type is 01.
  for (int block : {0, 1023, 1024, 256}) {
    const Reply reply = Answer(MakeDataRecord(block, std::uint8_t(block)));
    EXPECT_EQ(reply.byte, Ack) << reply.reason;
    EXPECT_EQ(reply.kind, RecordKind::Data);
    EXPECT_EQ(reply.block, block);
  }
  EXPECT_EQ(Answer(":000000FF01").byte, Ack);

  for (int block : {0, 1023, 1024, 256}) {
    // The fill is the block number's low byte, so block 1023 holds 0xFF, just what an erased byte
    // reads. For that block Written is what tells programming from erasing.
    EXPECT_TRUE(flash_.Written(block));
    for (std::uint8_t b : flash_.Block(block)) ASSERT_EQ(b, std::uint8_t(block)) << block;
  }
  EXPECT_EQ(flash_.Block(1)[0], 0xFF) << "the rest of an erased chip stays erased";
  EXPECT_EQ(flash_.Block(2048)[0], 0x00) << "chip 3 was never erased";

  const RunCounts& counts = loader_.Counts();
  // One security record, two erases, four data records and the end record.
  EXPECT_EQ(counts.records, 8);
  EXPECT_EQ(counts.Accepted(), 8);
  EXPECT_EQ(counts.accepted[std::size_t(RecordKind::Data)], 4);
  EXPECT_EQ(counts.chipsErased, (std::vector<int>{1, 2}));
  EXPECT_EQ(counts.naks, 0);
  EXPECT_TRUE(counts.endReceived);
}

TEST_F(LoaderTest, ARefusedRecordChangesNothing) {
  ASSERT_EQ(Answer(SecurityRecordBytes()).byte, Ack);
  ASSERT_EQ(Answer(EraseRecordBytes(1)).byte, Ack);
  // Records count from 1 since StartRun, and security and erase were 1 and 2, so this hits the
  // next one. It works once: the same data sent again is record 4 and is accepted.
  loader_.RefuseRecord(3);
  const Reply forced = Answer(MakeDataRecord(5, 0x55));
  EXPECT_EQ(forced.byte, Nak);
  EXPECT_EQ(forced.record, 3);
  EXPECT_EQ(forced.reason, "refused on purpose (fault nak-at=3)");
  EXPECT_FALSE(flash_.Written(5));
  EXPECT_EQ(flash_.Block(5)[0], 0xFF);

  // The same block may come again: the refused record did not count as written.
  EXPECT_EQ(Answer(MakeDataRecord(5, 0x55)).byte, Ack);
  // An erase record with a wrong payload does not erase the chip it names.
  ASSERT_EQ(Answer(MakeDataRecord(6, 0x66)).byte, Ack);
  std::vector<std::uint8_t> wrong = Payload();
  // Altered before MakeRecord builds the record, so the refusal is for the payload and not for a
  // damaged record.
  wrong[23] ^= 1;
  const Reply refused = Answer(MakeRecord(0, 0xB1, wrong));
  EXPECT_EQ(refused.byte, Nak);
  EXPECT_EQ(refused.reason, "wrong erase payload for chip 1");
  EXPECT_TRUE(flash_.Written(6));
  EXPECT_EQ(loader_.Counts().naks, 2);
  EXPECT_EQ(loader_.Counts().chipsErased, (std::vector<int>{1}));
}

TEST_F(LoaderTest, EraseStartsTheChipAfreshSoItsBlocksMayBeWrittenAgain) {
  ASSERT_EQ(Answer(SecurityRecordBytes()).byte, Ack);
  ASSERT_EQ(Answer(EraseRecordBytes(2)).byte, Ack);
  ASSERT_EQ(Answer(MakeDataRecord(1100, 0x11)).byte, Ack);
  // Block 1100 belongs to chip 2, which starts at block 1024. A written block is refused until its
  // chip is erased again, even with different data.
  EXPECT_EQ(Answer(MakeDataRecord(1100, 0x22)).byte, Nak);
  ASSERT_EQ(Answer(EraseRecordBytes(2)).byte, Ack);
  EXPECT_FALSE(flash_.Written(1100));
  EXPECT_EQ(flash_.Block(1100)[0], 0xFF);
  EXPECT_EQ(Answer(MakeDataRecord(1100, 0x22)).byte, Ack);
  EXPECT_EQ(flash_.Block(1100)[0], 0x22);
}

TEST_F(LoaderTest, PowerUpLocksTheLoaderAgainAndKeepsTheFlash) {
  ASSERT_EQ(Answer(SecurityRecordBytes()).byte, Ack);
  ASSERT_EQ(Answer(EraseRecordBytes(1)).byte, Ack);
  ASSERT_EQ(Answer(MakeDataRecord(7, 0x77)).byte, Ack);
  // Send and not Answer, since no answer is due yet and Answer would fail on the empty list.
  Send(":0C00");  // a record cut off by the power going
  loader_.StartRun();
  EXPECT_EQ(loader_.Counts().records, 0);
  const Reply locked = Answer(MakeDataRecord(8, 0x88));
  EXPECT_EQ(locked.byte, Nak);
  EXPECT_EQ(locked.record, 1) << "the cut-off record is forgotten, not continued";
  // The address is hexadecimal: 0x200 is 512, which is 8 blocks of 64 bytes.
  EXPECT_EQ(locked.reason, "data record for block 8 (byte address 00200) before the security record");
  EXPECT_TRUE(flash_.Written(7));
  EXPECT_EQ(flash_.Block(7)[0], 0x77);
}

TEST_F(LoaderTest, TakesNothingAfterTheEndRecord) {
  ASSERT_EQ(Answer(SecurityRecordBytes()).byte, Ack);
  ASSERT_EQ(Answer(":000000FF01").byte, Ack);
  // This erase record would be accepted after security alone, so the end record is the sole reason
  // for the refusal.
  const Reply after = Answer(EraseRecordBytes(1));
  EXPECT_EQ(after.byte, Nak);
  EXPECT_EQ(after.reason, "erase record after the end record");
  EXPECT_FALSE(flash_.Erased(1));
}

TEST_F(LoaderTest, AStrayByteIsAnsweredButIsNoRecord) {
  // The two stray bytes get one Nak between them. It carries record number 0 and adds to the naks,
  // yet the security record after it is still number 1.
  const auto replies = Send("\r\n" + SecurityRecordBytes());
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].byte, Nak);
  EXPECT_EQ(replies[0].record, 0);
  EXPECT_EQ(replies[1].byte, Ack);
  EXPECT_EQ(replies[1].record, 1);
  EXPECT_EQ(loader_.Counts().naks, 1);
}

}  // namespace
}  // namespace kup::sim
