// Whole updates through kup-sim on a pty, and what the sim makes of them.
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "tests/integration/sim/HostDialogue.h"
#include "tests/integration/sim/HostPort.h"
#include "tests/integration/sim/SimProcess.h"
#include "tests/support/ShippedImage.h"
#include "tests/support/TempDir.h"
#include "update/FirmwareImage.h"
#include "update/LoaderRecords.h"

namespace kup::sim::test {
namespace {

using ::kup::test::TempDir;

using ::testing::HasSubstr;

// These three are initialised from top to bottom, and GoodSummary uses both of the others, so
// their order matters. Expected counts come from the facts of the shipped image, not from numbers
// written into the tests.
const kup::test::ShippedImageFacts& Shipped = kup::test::ShippedImage();
const int RecordsOfTheImage = Shipped.EndRecord();  // security, an erase per chip, blocks, end
const std::string GoodSummary =
    "kup-sim: run 1: " + std::to_string(RecordsOfTheImage) + " records accepted (security 1, erase " +
    std::to_string(Shipped.chips.size()) + ", data " + std::to_string(Shipped.blocks) +
    ", end 1); chips erased: " + kup::test::ErasedChipsText() + "; NAKs: 0; end record received\n";

// The stream iterators copy every byte, white space included. A file that cannot be opened gives
// an empty vector, which the size check of the caller then reports.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs a complete update, then compares the dumped flash with the image twice over: block by block
// for what was written, and over the remaining blocks for what must have been left alone.
TEST(SimUpdate, AWholeUpdateOfTheShippedImageIsJudgedGoodAndDumped) {
  TempDir dir("kup-sim-test-");
  SimProcess sim({"--power-delay", "50", "--expect-image", KUP_FIRMWARE_BIN, "--dump", dir / "flash.bin"});
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  {
    HostPort host(sim.Port());
    const DialogueResult result = RunUpdate(host, update::FirmwareImage());
    EXPECT_EQ(result.outcome, Outcome::Done) << result.step << "\n" << sim.Stderr();
    EXPECT_EQ(result.acknowledged, RecordsOfTheImage);
  }
  EXPECT_EQ(sim.Wait(), 0);
  const std::string err = sim.Stderr();
  EXPECT_THAT(err, HasSubstr(GoodSummary));
  EXPECT_THAT(err, HasSubstr("kup-sim: verdict: good\n"));

  // The dump is the flash: the image's blocks where they belong, erased bytes around them.
  const auto flash = ReadFile(dir / "flash.bin");
  // Seven chips of 64 KiB are 458752 bytes, or 7168 blocks of 64. The iterator arithmetic below
  // relies on this size, hence the ASSERT.
  ASSERT_EQ(flash.size(), 7u * 65536u);
  update::ImageWalk walk(update::FirmwareImage());
  update::BlockRecord block;
  int blocks = 0;
  while (walk.Next(block)) {
    ++blocks;
    // A block's number is its place in the flash: block 1024 is compared from byte 65536.
    ASSERT_TRUE(std::equal(block.bytes, block.bytes + 64, flash.begin() + block.number * 64)) << block.number;
  }
  EXPECT_EQ(blocks, Shipped.blocks);
  // Around the blocks, erased chips read 0xFF, the others keep what they held.
  std::vector<bool> written(7 * 1024, false);
  // Both ends of a range belong to it.
  for (const auto& [first, last] : Shipped.figures.ranges)
    for (int b = first; b <= last; ++b) written[b] = true;
  for (int b = 0; b < 7 * 1024; ++b) {
    if (written[b]) continue;
    // Chips count from 1: block 1023 is in chip 1, block 1024 in chip 2.
    const int chip = b / 1024 + 1;
    const bool erased = std::find(Shipped.chips.begin(), Shipped.chips.end(), chip) != Shipped.chips.end();
    const auto first = flash.begin() + b * 64;
    // The second branch needs a sim whose flash does not start out as 0xFF. Otherwise a chip
    // erased by mistake would look the same as one never touched.
    if (erased)
      ASSERT_TRUE(std::all_of(first, first + 64, [](std::uint8_t x) { return x == 0xFF; })) << "block " << b;
    else
      ASSERT_FALSE(std::all_of(first, first + 64, [](std::uint8_t x) { return x == 0xFF; })) << "block " << b;
  }
}

// With no --expect-image there are no contents to compare, so the verdict rests on the dialogue
// alone.
TEST(SimUpdate, WithoutAnImageAnEndRecordAndNoNakAreGood) {
  SimProcess sim({"--power-delay", "0"});
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  {
    HostPort host(sim.Port());
    EXPECT_EQ(RunUpdate(host, update::FirmwareImage()).outcome, Outcome::Done) << sim.Stderr();
  }
  EXPECT_EQ(sim.Wait(), 0);
  EXPECT_THAT(sim.Stderr(), HasSubstr("kup-sim: verdict: good\n"));
}

// For n records there are n answers, so the gaps are 1 + (n - 1) = n, which is why the record
// count stands in the pattern unchanged. The times themselves vary from run to run and are matched
// only by shape.
TEST(SimUpdate, TimingTellsTheHostsTurnaroundForEveryAnswer) {
  SimProcess sim({"--power-delay", "0", "--timing"});
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  {
    HostPort host(sim.Port());
    EXPECT_EQ(RunUpdate(host, update::FirmwareImage()).outcome, Outcome::Done) << sim.Stderr();
  }
  EXPECT_EQ(sim.Wait(), 0);
  // One gap for the identification byte and one for each answer but the last, after which
  // the host sends nothing more.
  EXPECT_THAT(sim.Stderr(),
              ::testing::ContainsRegex("kup-sim: run 1: host turnaround: " + std::to_string(RecordsOfTheImage) +
                                       " gaps, median [0-9]+ us, 99% [0-9]+ us, max [0-9]+ us; "
                                       "0x20 to last answer [0-9.]+ ms\n"));
}

TEST(SimUpdate, AnUpdateThatLeavesOutABlockIsBad) {
  // Static, so that the lambda below can use it without a capture.
  static const int LeftOut = Shipped.figures.ranges.back().first;  // one of the image's
  SimProcess sim({"--power-delay", "0", "--expect-image", KUP_FIRMWARE_BIN});
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  {
    HostPort host(sim.Port());
    // The predicate is true for the block to skip. The dialogue itself still succeeds, one
    // acknowledgement short; only the comparison with the expected image shows the gap.
    const auto result = RunUpdate(host, update::FirmwareImage(), {}, [](int block) { return block == LeftOut; });
    EXPECT_EQ(result.outcome, Outcome::Done) << sim.Stderr();
    EXPECT_EQ(result.acknowledged, RecordsOfTheImage - 1);
  }
  EXPECT_EQ(sim.Wait(), 1);
  EXPECT_THAT(sim.Stderr(), HasSubstr("kup-sim: verdict: bad: block " + std::to_string(LeftOut) + " missing\n"));
}

TEST(SimUpdate, AnUpdateOfAnotherImageIsBadAgainstTheExpectedOne) {
  // Expected: chips 1 to 3, blocks 0 and 1 (the verdict does not look at record checksums).
  TempDir dir("kup-sim-test-");
  // The layout is a chip mask, then for each block its number with the low byte first, 64 data
  // bytes and a checksum, and FF FF as the end. Bit n of the mask stands for chip n: 0x0E has bits
  // 1, 2 and 3 set.
  std::vector<std::uint8_t> expected{0x0E, 0x00, 0x00};
  expected.insert(expected.end(), 64, 0x11);
  expected.insert(expected.end(), {0x00, 0x01, 0x00});
  expected.insert(expected.end(), 64, 0x22);
  expected.insert(expected.end(), {0x00, 0xFF, 0xFF});
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the sim starts.
  std::ofstream(dir / "expected.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(expected.data()), static_cast<std::streamsize>(expected.size()));
  // Sent: chip 4 in the mask instead of chip 3, and one block of chip 4.
  std::vector<std::uint8_t> table{0x16, 0x00, 0x0C};
  table.insert(table.end(), 64, 0x5A);
  // This checksum has to be right, since the sim checks it on the line. The head gives 0x4C; 64
  // times 0x5A adds 0x1680, of which 0x80 stays in the byte; the sum is 0xCC and the checksum
  // 0x100 - 0xCC = 0x34.
  std::uint8_t sum = 0x40 + 0x00 + 0x00 + 0x0C;  // head of block 3072: address 0000, type 0C
  for (int i = 0; i < 64; ++i) sum = std::uint8_t(sum + 0x5A);
  table.push_back(std::uint8_t(0x100 - sum));
  table.insert(table.end(), {0xFF, 0xFF});

  SimProcess sim({"--power-delay", "0", "--expect-image", dir / "expected.bin"});
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  {
    HostPort host(sim.Port());
    EXPECT_EQ(RunUpdate(host, table).outcome, Outcome::Done) << sim.Stderr();
  }
  EXPECT_EQ(sim.Wait(), 1);
  EXPECT_THAT(sim.Stderr(), HasSubstr("kup-sim: verdict: bad: chip 3 selected by the chip mask is not erased; "
                                      "2 blocks missing (first: block 0); "
                                      "byte address 30000 is 5A outside the image, expected FF\n"));
}

// The 200 ms power delay leaves time to open and close the port before power-up. Were that opening
// counted, the two runs would be used up before the full update.
TEST(SimUpdate, ServesSeveralRunsAndCountsOnlyThoseThatPoweredUp) {
  SimProcess sim({"--power-delay", "200", "--runs", "2", "--expect-image", KUP_FIRMWARE_BIN});
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  // Opened and closed again before the device had power: no run.
  { HostPort host(sim.Port()); }
  // Broken off after the erase records: a run, the flash half done.
  {
    HostPort host(sim.Port());
    ASSERT_EQ(Detect(host).outcome, Outcome::Done) << sim.Stderr();
    host.Write(update::SecurityRecord());
    ASSERT_EQ(WaitReply(host, 0x59, milliseconds(1000), 1), Outcome::Done);
    host.Write(update::EraseRecord(1));
    ASSERT_EQ(WaitReply(host, 0x59, milliseconds(2000), 1), Outcome::Done);
  }
  // This tests whether there is a status at all: an exit with 0 would fail it too.
  EXPECT_FALSE(sim.Wait(milliseconds(300))) << "one run served, one to go\n" << sim.Stderr();
  // The next run starts at power-up again and completes the update.
  {
    HostPort host(sim.Port());
    EXPECT_EQ(RunUpdate(host, update::FirmwareImage()).outcome, Outcome::Done) << sim.Stderr();
  }
  EXPECT_EQ(sim.Wait(), 0);
  const std::string err = sim.Stderr();
  // The broken-off run is summed up by itself, and the final verdict is still good because the
  // second run completes the update.
  EXPECT_THAT(err, HasSubstr("kup-sim: run 1: 2 records accepted (security 1, erase 1, data 0, end 0); "
                             "chips erased: 1; NAKs: 0; no end record\n"));
  EXPECT_THAT(err, HasSubstr("kup-sim: run 2: " + std::to_string(RecordsOfTheImage) + " records accepted"));
  EXPECT_EQ(err.find("run 3"), std::string::npos);
  EXPECT_THAT(err, HasSubstr("kup-sim: verdict: good\n"));
}

// A station's host closes the port and opens it again at once. A sim that was not looking
// then (stopped here, as a loaded machine may leave it) still ends the run and powers up anew.
TEST(SimUpdate, AHostThatClosesAndOpensAgainUnseenStartsANewRun) {
  SimProcess sim({"--power-delay", "50", "--runs", "2", "--expect-image", KUP_FIRMWARE_BIN});
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  // Held by pointer so that the port can be closed and reopened at chosen moments between the
  // signals.
  auto host = std::make_unique<HostPort>(sim.Port());
  ASSERT_EQ(Detect(*host).outcome, Outcome::Done) << sim.Stderr();
  host->Write(update::SecurityRecord());
  ASSERT_EQ(WaitReply(*host, 0x59, milliseconds(1000), 1), Outcome::Done);
  // The order is the point of the test: stop the sim, close, reopen, then let it go on. When it
  // runs again it finds an open port and has not seen it closed in between.
  sim.Signal(SIGSTOP);
  host.reset();
  host = std::make_unique<HostPort>(sim.Port());
  sim.Signal(SIGCONT);
  EXPECT_EQ(RunUpdate(*host, update::FirmwareImage()).outcome, Outcome::Done) << sim.Stderr();
  // The second run ends only when the host closes, so this must come before Wait.
  host.reset();
  EXPECT_EQ(sim.Wait(), 0) << sim.Stderr();
  const std::string err = sim.Stderr();
  EXPECT_THAT(err, HasSubstr("kup-sim: run 1: 1 records accepted (security 1, erase 0, data 0, end 0)"));
  EXPECT_THAT(err, HasSubstr("kup-sim: run 2: " + std::to_string(RecordsOfTheImage) + " records accepted"));
}

// A host slow to set its port up (a loaded machine) empties its queues after the power-up
// and the identification byte came: they are gone, and the device powers up again for it.
TEST(SimUpdate, AHostThatEmptiesItsQueuesAfterThePowerUpGetsItAgain) {
  SimProcess sim({"--power-delay", "50", "--expect-image", KUP_FIRMWARE_BIN});
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  {
    HostPort host(sim.Port());
    std::this_thread::sleep_for(milliseconds(300));  // power-up and identification sent by now
    host.EmptyQueues();
    EXPECT_EQ(RunUpdate(host, update::FirmwareImage()).outcome, Outcome::Done) << sim.Stderr();
  }
  EXPECT_EQ(sim.Wait(), 0);
  EXPECT_THAT(sim.Stderr(), HasSubstr("kup-sim: verdict: good\n"));
}

TEST(SimUpdate, AWholeUpdateAtTheLinePaceOfAFastLineIsGood) {
  // Correctness with pacing on; how closely the pace is kept is for the benchmarks.
  SimProcess sim({"--power-delay", "0", "--baud", "921600", "--expect-image", KUP_FIRMWARE_BIN});
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  {
    HostPort host(sim.Port());
    EXPECT_EQ(RunUpdate(host, update::FirmwareImage()).outcome, Outcome::Done) << sim.Stderr();
  }
  EXPECT_EQ(sim.Wait(), 0);
  EXPECT_THAT(sim.Stderr(), HasSubstr("kup-sim: verdict: good\n"));
}

// Covers both ways the sim can end, by itself and by a signal. All three sims use the same link
// path one after the other, and each must have removed it on exit.
TEST(SimUpdate, TheLinkPointsAtThePortWhileTheSimRunsAndGoesWithIt) {
  TempDir dir("kup-sim-test-");
  const std::string link = dir / "COM1";
  {
    SimProcess sim({"--power-delay", "0", "--link", link});
    ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
    EXPECT_EQ(std::filesystem::read_symlink(link), sim.Port());
    {
      HostPort host(link);
      EXPECT_EQ(RunUpdate(host, update::FirmwareImage()).outcome, Outcome::Done) << sim.Stderr();
    }
    EXPECT_EQ(sim.Wait(), 0);
    // symlink_status looks at the link itself. Plain exists would follow it and also report false
    // for a link left behind that points to a port no longer there.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  }
  // Stopped by a signal: the link goes too, and the run so far is summed up.
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    SimProcess sim({"--power-delay", "0", "--link", link});
    ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
    // The host stays open through the signal, so it is the signal and not a closed line that ends
    // the run.
    HostPort host(link);
    ASSERT_EQ(Detect(host).outcome, Outcome::Done) << sim.Stderr();
    sim.Signal(signal);
    // An exit status of 1 shows that the sim caught the signal and left in order; killed by it,
    // Wait would give 143 for SIGTERM or 130 for SIGINT.
    EXPECT_EQ(sim.Wait(), 1);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    const std::string err = sim.Stderr();
    EXPECT_THAT(err, HasSubstr("kup-sim: stopped by "));
    EXPECT_THAT(err, HasSubstr("kup-sim: run 1: 0 records accepted"));
    EXPECT_THAT(err, HasSubstr("kup-sim: verdict: bad: the end record was not received\n"));
  }
}

TEST(SimUpdate, ARecordCutOffByTheHostsCloseIsReported) {
  SimProcess sim({"--power-delay", "0"});
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  {
    HostPort host(sim.Port());
    ASSERT_EQ(Detect(host).outcome, Outcome::Done) << sim.Stderr();
    // Sends 20 of the record's 35 characters, so the sim is left waiting for the rest when the
    // port closes.
    host.Write(update::SecurityRecord().substr(0, 20));
    EXPECT_FALSE(host.Read(milliseconds(200))) << "no answer to half a record";
  }
  EXPECT_EQ(sim.Wait(), 1);
  EXPECT_THAT(sim.Stderr(), HasSubstr("kup-sim: record 1 was cut off: the line closed in the middle of it\n"));
}

// The 300 ms delay opens a gap between 0x20 and the identification byte 0x51, and the first
// security record is sent into it.
TEST(SimUpdate, BytesBeforeTheIdentificationByteAreNotTakenForRecords) {
  SimProcess sim({"--power-delay", "0", "--id-delay", "300"});
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  {
    HostPort host(sim.Port());
    ASSERT_EQ(WaitReply(host, 0x20, milliseconds(5000), 1), Outcome::Done);
    host.Write(update::SecurityRecord());  // too early: the loader does not listen yet
    ASSERT_EQ(WaitReply(host, 0x51, milliseconds(1000), 1), Outcome::Done);
    // The early record must not be answered late either. The same record sent again is then
    // accepted, which shows that nothing of the first was left over to spoil it.
    EXPECT_FALSE(host.Read(milliseconds(200)));
    host.Write(update::SecurityRecord());
    EXPECT_EQ(WaitReply(host, 0x59, milliseconds(1000), 1), Outcome::Done);
  }
  // The exit status is 1 because no end record was sent, not because of the early bytes.
  EXPECT_EQ(sim.Wait(), 1);
  EXPECT_THAT(sim.Stderr(), HasSubstr("kup-sim: ignored 35 byte(s) received before the identification byte\n"));
}

}  // namespace
}  // namespace kup::sim::test
