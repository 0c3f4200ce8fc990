// The update run against the recording fake: a scripted device answers on the fake line,
// and a host whose clock advances one tick per pass of the reply wait.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>
#include <ostream>
#include <map>
#include <optional>

#include "FakeComm.h"
#include "FakeMainThread.h"
#include "platform/Abort.h"
#include "serial/ESerialException.h"
#include "serial/TSerial.h"
#include "tests/support/ShippedImage.h"
#include "update/LoaderLine.h"
#include "update/LoaderRecords.h"
#include "update/UpdateRun.h"

namespace kup::test {

using namespace ::kup::serial;
namespace {

using namespace kup::update;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ScriptedHost : public UpdateHost {
 public:
  explicit ScriptedHost(FakeMainThread& mainThread) : mainThread_(mainThread) {}
  void ClearLog() override { log.clear(); }
  void AddLog(const std::string& line) override { log.push_back(line); }
  void PhaseChanged(RunPhase phase) override { phases.push_back(phase); }
  int Progress() const override { return progress; }
  void SetProgress(int value) override {
    progress = value;
    maxProgress = std::max(maxProgress, value);
  }
  // Two processings a pass: one tick every second call, so one tick a pass.
  void ProcessMessages() override {
    if (++processed % 2 == 0) ticks = static_cast<std::int32_t>(static_cast<std::uint32_t>(ticks) + 200u);
    mainThread_.ProcessMessages();
    if (onProcess) onProcess();
  }
  void WaitForMessages(std::chrono::milliseconds bound) override {
    ++idleWaits;
    if (onWait) onWait(bound);
  }
  bool MemClear() const override {
    ++memClearReads;
    return memClear;
  }
  bool Cancelled() const override { return cancel; }
  void ClearCancel() override { cancel = false; }
  std::int32_t Ticks() const override { return ticks; }

  std::vector<std::string> log;
  std::vector<RunPhase> phases;
  int progress = 0;
  int maxProgress = 0;
  std::int32_t ticks = 0;
  bool cancel = false;
  bool memClear = false;
  mutable int memClearReads = 0;
  int processed = 0;
  int idleWaits = 0;
  std::function<void()> onProcess;
  std::function<void(std::chrono::milliseconds)> onWait;

 private:
  FakeMainThread& mainThread_;
};

// The loader on the far side of the fake line.
struct ScriptedDevice {
  explicit ScriptedDevice(FakeComm& line) : comm(line) {
    comm.onBreak = [this](bool state) {
      if (state && powersUp) this->comm.Feed(beforePowerUp + "\x20");
      if (!state) this->comm.Feed(std::string(1, static_cast<char>(idByte)));
    };
    comm.onWrite = [this](const std::string& text) {
      records.push_back(text);
      const int k = static_cast<int>(records.size());
      if (k == silentAt) return;
      const char answer = k == nakAt ? '\x4E' : '\x59';
      if (auto delay = delays.find(k); delay != delays.end()) {
        late = {host->ticks + delay->second, answer};
      } else {
        this->comm.Feed(std::string(1, answer));
      }
    };
  }
  // Called at every processing: a late answer arrives once its tick has come.
  void Tick() {
    if (late && host->ticks >= late->first) {
      comm.Feed(std::string(1, late->second));
      late.reset();
    }
    if (deafAt != 0 && !deaf && static_cast<int>(records.size()) >= deafAt - 1) {
      // From record deafAt on the line takes nothing in, as deafen scripts it.
      deaf = true;
      deafen();
      attempts = comm.Count("WriteFile");
    }
    if (deaf) {
      // It answers all the same, once for every write the host tries.
      const int tried = comm.Count("WriteFile");
      if (tried > attempts) comm.Feed(std::string(static_cast<std::size_t>(tried - attempts), '\x59'));
      attempts = tried;
    }
  }

  FakeComm& comm;
  ScriptedHost* host = nullptr;
  bool powersUp = true;
  std::string beforePowerUp;
  std::uint8_t idByte = 0x51;
  int nakAt = 0;
  int silentAt = 0;
  std::map<int, std::int32_t> delays;  // record number -> answer delay in ms of ticks
  std::optional<std::pair<std::int32_t, char>> late;
  std::vector<std::string> records;
  int deafAt = 0;  // the record from which the host's writes do not go out whole
  std::function<void()> deafen;
  bool deaf = false;
  int attempts = 0;
};

// A small image: a chip mask and sound block records for the given numbers.
std::vector<std::uint8_t> MakeImage(std::uint8_t mask, const std::vector<std::uint16_t>& numbers, int damaged = -1) {
  std::vector<std::uint8_t> table{mask};
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    const std::size_t offset = table.size();
    table.push_back(static_cast<std::uint8_t>(numbers[k] & 0xFF));
    table.push_back(static_cast<std::uint8_t>(numbers[k] >> 8));
    for (int i = 0; i < 64; ++i) table.push_back(static_cast<std::uint8_t>(k * 7 + i));
    table.push_back(0);
    BlockRecord block{numbers[k], table.data() + offset + 2, offset};
    table.back() = static_cast<std::uint8_t>(-BlockSum(block));
    if (static_cast<int>(k) == damaged) table[offset + 10] ^= 0x01;
  }
  table.push_back(0xFF);
  table.push_back(0xFF);
  return table;
}

class UpdateRunTest : public ::testing::Test {
 protected:
  UpdateRunTest() : host(mainThread), device(comm), serial(comm) {
    device.host = &host;
    host.onProcess = [this] { device.Tick(); };
    PrepareLoaderLine(serial);
  }

  // Runs and tells how it ended: "ok", "port", "checksum", "abort" or the exception's text.
  std::string RunWith(std::span<const std::uint8_t> image, sPorts port = 1, bool memClear = false) {
    UpdateRun run(host, serial, image);
    host.memClear = memClear;
    try {
      switch (run.Run(port)) {
        case RunResult::Success:
          return "ok";
        case RunResult::PortNotOpened:
          return "port";
        case RunResult::ChecksumError:
          return "checksum";
      }
    } catch (const platform::EAbort&) {
      return "abort";
    } catch (const ESerialException& e) {
      return e.what();
    }
    return "?";
  }
  std::string RunShipped(bool memClear = false) { return RunWith(FirmwareImage(), 1, memClear); }

  // The clean-up's traces: break cleared, port closed, buttons enabled, gauge 0, cancel clear.
  void ExpectCleanedUp() {
    EXPECT_FALSE(serial.Active());
    EXPECT_EQ(comm.Count("SetCommBreak"), comm.Count("ClearCommBreak"));
    EXPECT_EQ(comm.Count("CloseHandle"), comm.Count("SetupComm"));  // every open port closed
    ASSERT_FALSE(host.phases.empty());
    EXPECT_EQ(host.phases.back(), RunPhase::Idle);
    EXPECT_EQ(host.progress, 0);
    EXPECT_FALSE(host.cancel);
  }

  FakeMainThread mainThread;
  FakeComm comm;
  ScriptedHost host;
  ScriptedDevice device;
  TSerial serial;
};

TEST_F(UpdateRunTest, ACompleteUpdateOfTheShippedImage) {
  const auto& shipped = ShippedImage();
  EXPECT_EQ(RunShipped(), "ok");
  EXPECT_EQ(host.log, SuccessfulLog());
  EXPECT_EQ(host.maxProgress, shipped.blocks);
  ASSERT_EQ(device.records.size(), static_cast<std::size_t>(shipped.EndRecord()));
  EXPECT_EQ(device.records.front(), std::string(SecurityRecord()));
  for (std::size_t i = 0; i < shipped.chips.size(); ++i)
    EXPECT_EQ(device.records[1 + i], EraseRecord(shipped.chips[i]));
  // The first data record carries the image's first block.
  ImageWalk walk(FirmwareImage());
  BlockRecord block;
  ASSERT_TRUE(walk.Next(block));
  std::string first;
  BuildDataRecord(block, first);
  EXPECT_EQ(device.records[shipped.FirstDataRecord() - 1], first);
  EXPECT_EQ(first.size(), 139u);
  EXPECT_EQ(device.records.back(), ":000000FF01");
  EXPECT_THAT(host.phases, ElementsAre(RunPhase::AwaitingPowerUp, RunPhase::Dialogue, RunPhase::Idle));
  EXPECT_THAT(mainThread.dialogs, IsEmpty());
  ExpectCleanedUp();
  // Break is asserted before the power-up wait and cleared before identification.
  const auto calls = comm.MainCalls();
  const auto setBreak =
      std::find_if(calls.begin(), calls.end(), [](auto& c) { return c.rfind("SetCommBreak", 0) == 0; });
  const auto firstWrite =
      std::find_if(calls.begin(), calls.end(), [](auto& c) { return c.rfind("WriteFile", 0) == 0; });
  const auto clearBreak =
      std::find_if(calls.begin(), calls.end(), [](auto& c) { return c.rfind("ClearCommBreak", 0) == 0; });
  EXPECT_LT(setBreak, clearBreak);
  EXPECT_LT(clearBreak, firstWrite);
}

TEST_F(UpdateRunTest, MemoryClearErasesChipsOneToSevenInOrder) {
  const auto image = MakeImage(0x0E, {0, 1});
  UpdateRun run(host, serial, image);
  host.memClear = true;
  EXPECT_EQ(run.Run(1), RunResult::Success);
  EXPECT_EQ(run.ChipMask(), 0xFE);
  for (int chip = 1; chip <= 7; ++chip) EXPECT_EQ(device.records[chip], EraseRecord(chip)) << chip;
  EXPECT_EQ(device.records[8].substr(0, 3), ":40");
}

TEST_F(UpdateRunTest, TheMemoryClearBoxCountsAsItIsWhenTheEraseStepBegins) {
  // The operator may tick or untick the box while the run waits for the device; once the
  // first chip is being erased, a change comes too late for this run.
  struct Case {
    bool atStart;
    std::optional<bool> duringPowerUpWait;
    std::optional<bool> afterFirstErase;
    bool internalErased;
  };
  const Case cases[] = {
      {false, true, {}, true},
      {true, false, {}, false},
      {false, {}, true, false},
      {true, {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "at start " << c.atStart);
    FakeComm line;
    ScriptedHost runHost(mainThread);
    ScriptedDevice runDevice(line);
    TSerial runSerial(line);
    runDevice.host = &runHost;
    PrepareLoaderLine(runSerial);
    runHost.memClear = c.atStart;
    runHost.onProcess = [&] {
      runDevice.Tick();
      const bool awaitingPowerUp = !runHost.phases.empty() && runHost.phases.back() == RunPhase::AwaitingPowerUp;
      if (c.duringPowerUpWait && awaitingPowerUp) runHost.memClear = *c.duringPowerUpWait;
      if (c.afterFirstErase && runDevice.records.size() == 2) runHost.memClear = *c.afterFirstErase;
    };
    UpdateRun run(runHost, runSerial);
    EXPECT_EQ(run.Run(1), RunResult::Success);

    std::vector<int> erased;
    for (int chip = 1; chip <= 7; ++chip) {
      if (std::find(runDevice.records.begin(), runDevice.records.end(), EraseRecord(chip)) != runDevice.records.end()) {
        erased.push_back(chip);
      }
    }
    EXPECT_EQ(erased, ErasedChips(c.internalErased));
    EXPECT_EQ(runHost.memClearReads, 1) << "asked once a run";
  }
}

TEST_F(UpdateRunTest, ChipMaskWithOnlyBitZeroErasesNothing) {
  const auto image = MakeImage(0x01, {0, 1});
  EXPECT_EQ(RunWith(image), "ok");
  EXPECT_THAT(host.log,
              ElementsAre("Connect Korvald to AC !", "KORVALD / BRANTEL detected",
                          "KORVALD / BRANTEL accepted security code", "Update is running !!", "Update succesful !!"));
  ASSERT_EQ(device.records.size(), 4u);
}

TEST_F(UpdateRunTest, AnImageWithoutBlocksSendsTheEndRecordRightAway) {
  const auto image = MakeImage(0x02, {});
  EXPECT_EQ(RunWith(image), "ok");
  ASSERT_EQ(device.records.size(), 3u);
  EXPECT_EQ(device.records[2], ":000000FF01");
  EXPECT_EQ(host.log[host.log.size() - 2], "Update is running !!");
}

TEST_F(UpdateRunTest, ADamagedBlockStopsTheRunWithoutTheEndRecord) {
  const auto image = MakeImage(0x02, {0, 1, 2, 3, 4}, 3);
  EXPECT_EQ(RunWith(image), "checksum");
  EXPECT_EQ(host.log.back(), "Checksum Error in internal data !");
  EXPECT_EQ(host.maxProgress, 3);  // three blocks sent and acknowledged
  EXPECT_EQ(device.records.size(), 1u + 1u + 3u);
  EXPECT_NE(device.records.back(), ":000000FF01");
  ExpectCleanedUp();
}

TEST_F(UpdateRunTest, ATableWithoutTerminatorIsDamagedData) {
  auto image = MakeImage(0x02, {0, 1});
  image.resize(image.size() - 2);
  EXPECT_EQ(RunWith(image), "checksum");
  EXPECT_EQ(host.log.back(), "Checksum Error in internal data !");
  EXPECT_NE(device.records.back(), ":000000FF01");
}

TEST_F(UpdateRunTest, StrayBytesBeforePowerUp) {
  device.beforePowerUp = std::string(7, '\x00');
  EXPECT_EQ(RunShipped(), "ok");
  device.beforePowerUp = std::string(8, '\x00');
  device.records.clear();
  EXPECT_EQ(RunShipped(), "Hardware antwortet falsch !");
  EXPECT_THAT(host.log, ElementsAre("Connect Korvald to AC !"));
  EXPECT_TRUE(device.records.empty());
  ExpectCleanedUp();
}

TEST_F(UpdateRunTest, AWrongIdentificationByteFails) {
  device.idByte = 0x52;
  EXPECT_EQ(RunShipped(), "Hardware antwortet falsch !");
  EXPECT_THAT(host.log, ElementsAre("Connect Korvald to AC !"));
  ExpectCleanedUp();
}

TEST_F(UpdateRunTest, AByteQueuedSincePowerUpIsTheFirstAnswerToIdentification) {
  device.beforePowerUp = "";
  device.comm.onBreak = [this](bool state) {
    if (state) comm.Feed("\x20\x20");  // a second power-up byte stays queued
    if (!state) comm.Feed("\x51");
  };
  EXPECT_EQ(RunShipped(), "Hardware antwortet falsch !");
}

TEST_F(UpdateRunTest, NoPowerUpWithinOneHundredSeconds) {
  device.powersUp = false;
  EXPECT_EQ(RunShipped(), "Hardware antwortet nicht !");
  // 100000 ms are 500 ticks; the wait ends at the first pass after them.
  EXPECT_GE(host.ticks, 100000);
  EXPECT_LE(host.ticks, 100200);
  EXPECT_GT(host.idleWaits, 0);  // a pass without a byte waits instead of spinning
  ExpectCleanedUp();
}

TEST_F(UpdateRunTest, APollWhoseReadWaitedForAByteIsNotFollowedByTheIdleWait) {
  // The system keeps each read in progress and every wait for it runs out (Wine on a line
  // that stays silent): the read's own wait is the pass's pause.
  device.powersUp = false;
  comm.ScriptPending("ReadFile");
  for (int pass = 0; pass < 1000; ++pass) comm.ScriptWait(platform::WAIT_TIMEOUT);
  EXPECT_EQ(RunShipped(), "Hardware antwortet nicht !");
  EXPECT_GE(host.ticks, 100000);
  EXPECT_EQ(host.idleWaits, 0);
  EXPECT_EQ(comm.Count("ReadFile"), 1);
  ExpectCleanedUp();
}

TEST_F(UpdateRunTest, NakAtEachKindOfRecord) {
  struct Case {
    int nakAt;
    std::size_t logLines;
    int progress;
  };
  // 1 security, then an erase record per chip, the data records and the end record.
  const auto& shipped = ShippedImage();
  const int firstData = shipped.FirstDataRecord();
  const std::size_t chips = shipped.chips.size();
  for (const Case c : {Case{1, 2, 0}, Case{firstData - 1, 3 + chips, 0}, Case{firstData + 41, 4 + chips, 41},
                       Case{shipped.EndRecord(), 4 + chips, shipped.blocks}}) {
    device.records.clear();
    host.maxProgress = 0;
    device.nakAt = c.nakAt;
    EXPECT_EQ(RunShipped(), "Hardware antwortet falsch !") << c.nakAt;
    EXPECT_EQ(host.log.size(), c.logLines) << c.nakAt;
    EXPECT_EQ(host.maxProgress, c.progress) << c.nakAt;
    EXPECT_EQ(device.records.size(), static_cast<std::size_t>(c.nakAt)) << "nothing after the NAK";
    ExpectCleanedUp();
  }
}

TEST_F(UpdateRunTest, WhatTheDeviceConfirmedIsCountedUpToTheRecordItRefused) {
  // Only acknowledged erases and records count: a record of the run claims no more.
  const auto image = MakeImage(0x0E, {0, 1, 2, 3});  // chips 1 to 3, four blocks
  struct Case {
    int nakAt;  // 0: none
    std::uint16_t erased;
    int acknowledged;
  };
  for (const Case c :
       {Case{1, 0x00, 0}, Case{3, 0x02, 0}, Case{4, 0x06, 0}, Case{7, 0x0E, 2}, Case{9, 0x0E, 4}, Case{0, 0x0E, 4}}) {
    device.records.clear();
    device.nakAt = c.nakAt;
    UpdateRun run(host, serial, image);
    try {
      run.Run(1);
    } catch (const ESerialException&) {
    }
    EXPECT_EQ(run.ChipsErased(), c.erased) << c.nakAt;
    EXPECT_EQ(run.RecordsAcknowledged(), c.acknowledged) << c.nakAt;
  }
}

TEST_F(UpdateRunTest, EraseMayTakeTwoSecondsAndOtherRecordsOne) {
  struct Case {
    int record;
    std::int32_t delay;
    const char* outcome;
  };
  const Case cases[] = {{2, 1600, "ok"}, {2, 2200, "Hardware antwortet nicht !"},
                        {1, 800, "ok"},  {1, 1200, "Hardware antwortet nicht !"},
                        {10, 800, "ok"}, {10, 1200, "Hardware antwortet nicht !"}};
  for (const Case& c : cases) {
    device.records.clear();
    device.delays = {{c.record, c.delay}};
    device.late.reset();
    EXPECT_EQ(RunShipped(), c.outcome) << c.record << " after " << c.delay;
  }
}

TEST_F(UpdateRunTest, AWaitAcrossTheTickCounterWrapEndsOnTime) {
  device.powersUp = false;
  host.ticks = INT32_MAX - 1000;
  const std::uint32_t start = static_cast<std::uint32_t>(host.ticks);
  EXPECT_EQ(RunShipped(), "Hardware antwortet nicht !");
  const std::uint32_t elapsed = static_cast<std::uint32_t>(host.ticks) - start;
  EXPECT_GE(elapsed, 100000u);
  EXPECT_LE(elapsed, 100200u);
}

TEST_F(UpdateRunTest, ACancelFromBeforeTheRunIsDiscarded) {
  host.cancel = true;
  EXPECT_EQ(RunShipped(), "ok");
}

TEST_F(UpdateRunTest, CancelDuringThePowerUpWaitAndDuringALaterWait) {
  device.powersUp = false;
  host.onProcess = [this] {
    if (host.ticks == 2000) host.cancel = true;
  };
  EXPECT_EQ(RunShipped(), "abort");
  EXPECT_THAT(host.log, ElementsAre("Connect Korvald to AC !"));
  ExpectCleanedUp();

  device.powersUp = true;
  device.silentAt = 3;  // the second erase is never answered
  host.onProcess = [this] {
    if (device.records.size() == 3) host.cancel = true;
  };
  EXPECT_EQ(RunWith(MakeImage(0x0E, {0, 1})), "abort");
  EXPECT_EQ(host.log.back(), "Flash erase -  Chip:  2");
  ExpectCleanedUp();
  EXPECT_THAT(mainThread.dialogs, IsEmpty());
}

TEST_F(UpdateRunTest, APortThatDoesNotOpenEndsTheRunAtOnce) {
  comm.Fail("CreateFileA", 2);
  EXPECT_EQ(RunWith(FirmwareImage(), 2), "port");
  EXPECT_EQ(comm.Count("CreateFileA(COM2)"), 1);
  EXPECT_THAT(host.log, IsEmpty());
  EXPECT_THAT(mainThread.dialogs, ElementsAre("system text 2"));
  EXPECT_EQ(comm.Count("WriteFile"), 0);
  EXPECT_EQ(comm.Count("SetCommBreak"), 0);
  EXPECT_THAT(host.phases, ElementsAre(RunPhase::Idle));
}

TEST_F(UpdateRunTest, OnlyAPassThatFoundNoByteWaitsAndOnlyBetweenItsReadAndItsSecondProcessing) {
  serial.SetActive(true);
  ASSERT_TRUE(serial.Active());
  UpdateRun run(host, serial);
  // P: a processing of messages, R: a read of the port, W: an idle wait.
  std::string trace;
  std::vector<std::chrono::milliseconds> bounds;
  int reads = comm.Count("ReadFile");
  auto noteReads = [&] {
    for (const int n = comm.Count("ReadFile"); reads < n; ++reads) trace += 'R';
  };
  host.onProcess = [&] {
    noteReads();
    trace += 'P';
    if (host.processed == 5) comm.Feed("\x11");  // a stray byte for the third pass
    if (host.processed == 7) comm.Feed("\x59");  // and the answer for the fourth
  };
  host.onWait = [&](std::chrono::milliseconds bound) {
    noteReads();
    trace += 'W';
    bounds.push_back(bound);
  };
  EXPECT_EQ(run.WaitReply(0x59, 1000, 2), 0x59);
  noteReads();
  EXPECT_EQ(trace,
            "PRWP"
            "PRWP"
            "PRP"
            "PR");
  // Short: on a line that raises no events the bound alone finds each answer.
  ASSERT_EQ(bounds.size(), 2u);
  for (const auto bound : bounds) {
    EXPECT_GT(bound.count(), 0);
    EXPECT_LE(bound.count(), 50);
  }
}

TEST_F(UpdateRunTest, ACancelThatCameDuringTheIdleWaitEndsTheNextPassBeforeItsRead) {
  serial.SetActive(true);
  UpdateRun run(host, serial);
  host.onWait = [&](std::chrono::milliseconds) { host.cancel = true; };
  const int reads = comm.Count("ReadFile");
  EXPECT_THROW(run.WaitReply(0x59, 1000, 1), platform::EAbort);
  EXPECT_EQ(comm.Count("ReadFile") - reads, 1);  // the first pass's read only
  EXPECT_EQ(host.processed, 3);                  // both of the first pass, the first of the next
}

TEST_F(UpdateRunTest, ALineThatFailsUnderTheRunIsOneReportNotOnePerPoll) {
  device.silentAt = 20;
  host.onProcess = [this] {
    if (device.records.size() == 20) comm.Fail("ReadFile", 5, 1000);  // unplugged
  };
  const std::int32_t before = host.ticks;
  EXPECT_EQ(RunShipped(), "Hardware antwortet nicht !");
  EXPECT_THAT(mainThread.dialogs, ElementsAre("system text 5"));
  EXPECT_LT(host.ticks - before, 200 * 200);  // ended at the failure, not after polling on
  EXPECT_FALSE(serial.Active());
}

TEST_F(UpdateRunTest, ALineThatHangsUpUnderPendingReadsIsOneReportNotOnePerPoll) {
  // Reads go into progress, and each ends with the hang-up's error (as on Windows).
  device.silentAt = 20;
  bool failed = false;
  host.onProcess = [&] {
    if (device.records.size() != 20 || failed) return;
    failed = true;
    comm.ScriptPending("ReadFile", 1000);
    comm.Fail("GetOverlappedResult", 109, 1000);
  };
  const std::int32_t before = host.ticks;
  EXPECT_EQ(RunShipped(), "Hardware antwortet nicht !");
  EXPECT_THAT(mainThread.dialogs, ElementsAre("system text 109"));
  EXPECT_LT(host.ticks - before, 200 * 200);
  ExpectCleanedUp();
}

// A line that takes no record whole from record k on, while answers keep coming (a device
// that stopped reading but still sends 0x59, or answers queued from before).
struct DeafCase {
  const char* name;
  int k;  // 1 security, then the erase records, the data records and the end record
  std::function<void(FakeComm&)> deafen;
  std::string report;
};

void PrintTo(const DeafCase& c, std::ostream* out) { *out << c.name; }

class DeafDeviceTest : public UpdateRunTest, public ::testing::WithParamInterface<DeafCase> {};

TEST_P(DeafDeviceTest, TheRunEndsAtTheRecordThatDidNotGoOutWholeAfterOneReport) {
  const DeafCase& c = GetParam();
  device.deafAt = c.k;
  device.deafen = [&] { c.deafen(comm); };
  EXPECT_EQ(RunShipped(), "Hardware antwortet nicht !");
  EXPECT_THAT(mainThread.dialogs, ElementsAre(c.report));
  EXPECT_EQ(comm.Count("WriteFile"), c.k);  // nothing after the record that failed
  EXPECT_EQ(comm.Written().find(EndRecord), std::string::npos);
  const auto& shipped = ShippedImage();
  EXPECT_EQ(host.maxProgress, std::clamp(c.k - shipped.FirstDataRecord(), 0, shipped.blocks));
  EXPECT_NE(host.log.back(), "Update succesful !!");
  ExpectCleanedUp();
}

constexpr int Many = 2000;  // more than the run has records

void Refuse(FakeComm& comm) { comm.Fail("WriteFile", 5, Many); }

INSTANTIATE_TEST_SUITE_P(
    Writes, DeafDeviceTest,
    ::testing::Values(DeafCase{"security record refused", 1, Refuse, "system text 5"},
                      DeafCase{"erase record refused", 3, Refuse, "system text 5"},
                      DeafCase{"data record refused", 200, Refuse, "system text 5"},
                      DeafCase{"end record refused", ShippedImage().EndRecord(), Refuse, "system text 5"},
                      DeafCase{"data record short", 200, [](FakeComm& comm) { comm.ScriptShortWrite(0, Many); },
                               "system text 1460"},
                      DeafCase{"data record ended with an error", 200,
                               [](FakeComm& comm) {
                                 comm.ScriptPending("WriteFile", Many);
                                 comm.Fail("GetOverlappedResult", 31, Many);
                               },
                               "system text 31"},
                      DeafCase{"data record still in progress after its wait", 200,
                               [](FakeComm& comm) {
                                 comm.ScriptPending("WriteFile", Many);
                                 for (int i = 0; i < Many; ++i) comm.ScriptWait(platform::WAIT_TIMEOUT);
                               },
                               "system text 997"}),
    [](const ::testing::TestParamInfo<DeafCase>& caseInfo) {
      std::string name = caseInfo.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace kup::test
