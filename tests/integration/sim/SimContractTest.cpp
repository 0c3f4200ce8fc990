// A host that gets every record right but breaks the loader's contract in how it sends them
// may pass here and fail on a real device: the verdict holds it to the contract.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/integration/sim/HostDialogue.h"
#include "tests/integration/sim/HostPort.h"
#include "tests/integration/sim/SimProcess.h"
#include "tests/unit/sim/RecordMaker.h"
#include "update/LoaderRecords.h"

namespace kup::sim::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string Data(int block) { return MakeDataRecord(block, 0x11); }
std::string End() { return std::string(update::EndRecord); }

// One host behaviour and the verdict it must get. Record numbers in the breach text count from 1
// across all groups, not within one.
struct ContractCase {
  const char* name;
  std::vector<std::string> args;
  // Each group goes out in one write; then the host reads an answer for each record of it.
  std::vector<std::vector<std::string>> writes;
  std::string breach;  // the first breach the sim names; empty: the run is good
};

std::vector<ContractCase> ContractCases() {
  const std::vector<std::string> pace{"--baud", "9600"};
  const std::vector<std::string> image{"--expect-image", KUP_FIRMWARE_BIN};
  // One record per group means that each answer is read before the next record is written, which
  // is what the contract asks.
  const std::vector<std::vector<std::string>> waited{{Security()}, {Erase(1)}, {Data(0)}, {Data(1)}, {End()}};
  // Erases 3, 2, 1, four records without waiting, the data backwards: all of it once got "good".
  const std::vector<std::vector<std::string>> careless{
      {Security(), Erase(3), Erase(2), Erase(1)}, {Data(1)}, {Data(0)}, {End()}};
  // Where a host breaks several rules, the text expected is that of the earliest breach. The
  // careless host sends its erases in descending order too, but record 2 already came before the
  // answer to record 1, so that is the one named. In {Erase(1), Data(0)} after the security
  // record, the data is record 3 and the erase it did not wait for is record 2.
  return {
      {"a host that waits", {}, waited, ""},
      {"a host that waits, at the line's pace", pace, waited, ""},
      {"four records without waiting", {}, careless, "record 2 was sent before the answer to record 1"},
      {"four records without waiting, at the line's pace", pace, careless,
       "record 2 was sent before the answer to record 1"},
      {"the next record as soon as the last one",
       {},
       {{Security()}, {Erase(1), Data(0)}, {End()}},
       "record 3 was sent before the answer to record 2"},
      {"erases from the top",
       {},
       {{Security()}, {Erase(3)}, {Erase(2)}, {Erase(1)}, {End()}},
       "record 3 (erase of chip 2) after the erase of chip 3: the chips are erased in ascending order"},
      {"an erase after data",
       {},
       {{Security()}, {Erase(1)}, {Data(0)}, {Erase(2)}, {End()}},
       "record 4 (erase of chip 2) after data: the chips are erased before any block is programmed"},
      {"data backwards",
       {},
       {{Security()}, {Erase(1)}, {Data(1)}, {Data(0)}, {End()}},
       "record 4 (data for block 0) after block 1: the data comes in ascending block order"},
      {"data out of the image's order",
       image,
       {{Security()}, {Erase(1)}, {Erase(2)}, {Erase(3)}, {Data(0)}, {Data(2)}, {Data(1)}},
       "record 7 (data for block 1) after block 2: the data comes in the image's order"},
      {"a record after the end record",
       {},
       {{Security()}, {End()}, {Erase(1)}},
       "record 3 (erase of chip 1) after the end record: the end record comes last"},
      {"a second security record",
       {},
       {{Security()}, {Erase(1)}, {Security()}, {End()}},
       "record 3 (the security record) again: the security record comes once, first"},
  };
}

class SimContract : public ::testing::TestWithParam<ContractCase> {};

// Acts out the writes of one case and then checks the exit status and standard error. The sim must
// go on answering after a breach, since the host still reads one answer per record.
TEST_P(SimContract, TheVerdictNamesTheFirstBreach) {
  const ContractCase& c = GetParam();
  std::vector<std::string> args{"--power-delay", "0"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  SimProcess sim(args);
  ASSERT_FALSE(sim.Port().empty()) << sim.Stderr();
  {
    // The inner scope closes the port before Wait; the close is what ends a run that has no end
    // record, such as the one with data out of the image's order.
    HostPort host(sim.Port());
    ASSERT_EQ(Detect(host).outcome, Outcome::Done) << sim.Stderr();
    for (const auto& group : c.writes) {
      std::string text;
      for (const auto& record : group) text += record;
      host.Write(text);
      // Any byte counts as an answer here, as its value is not checked; only silence for 3 seconds
      // or a lost line stops the test.
      for (std::size_t i = 0; i < group.size(); ++i) ASSERT_TRUE(host.Read(milliseconds(3000))) << sim.Stderr();
    }
  }
  const auto status = sim.Wait();
  // Taken after Wait, so that the verdict, written at the end, is included.
  const std::string err = sim.Stderr();
  if (c.breach.empty()) {
    EXPECT_EQ(status, 0) << err;
    EXPECT_THAT(err, HasSubstr("kup-sim: verdict: good\n"));
    // A good run must not mention the contract at all, which would catch a breach that was
    // reported but left out of the verdict.
    EXPECT_THAT(err, Not(HasSubstr("contract")));
  } else {
    EXPECT_EQ(status, 1) << err;
    // The breach must appear twice: in a line of its own, whose end is checked too, and as the
    // reason in the verdict.
    EXPECT_THAT(err, HasSubstr("kup-sim: the host breaks the loader's contract: " + c.breach + "\n"));
    EXPECT_THAT(err, HasSubstr("kup-sim: verdict: bad: the host broke the loader's contract: " + c.breach));
  }
}

// GoogleTest accepts only letters, digits and underscores in these names, so every other character
// becomes an underscore: "a host that waits" turns into a_host_that_waits. Case names must still
// differ after that change, since duplicate test names are rejected.
INSTANTIATE_TEST_SUITE_P(Hosts, SimContract, ::testing::ValuesIn(ContractCases()), [](const auto& testInfo) {
  std::string name;
  for (const char* p = testInfo.param.name; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

}  // namespace
}  // namespace kup::sim::test
