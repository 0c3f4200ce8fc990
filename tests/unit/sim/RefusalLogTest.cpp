/*
 * Checks that the log tells the first three refusals of a run with the same reason and only counts
 * the rest. The count comes out when a different reason arrives, ahead of that refusal's own line,
 * or when Flush is called, which also clears it.
 */
#include "tools/kup-sim/RefusalLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kup::sim {
namespace {

// Refuses `count` records in a row, numbered from `first`, and returns all the lines the log gave.
std::vector<std::string> Feed(RefusalLog& log, int first, int count, const std::string& reason) {
  std::vector<std::string> said;
  for (int record = first; record < first + count; ++record) {
    for (auto& line : log.Refused(record, reason, "record " + std::to_string(record) + " refused: " + reason)) {
      said.push_back(line);
    }
  }
  return said;
}

TEST(RefusalLog, AFloodOfTheSameRefusalIsCountedNotToldLineByLine) {
  RefusalLog log;
  const auto flood = Feed(log, 1, 819200, "cut short");
  EXPECT_EQ(flood, (std::vector<std::string>{"record 1 refused: cut short", "record 2 refused: cut short",
                                             "record 3 refused: cut short"}));
  const auto next = Feed(log, 819201, 1, "checksum");
  EXPECT_EQ(next, (std::vector<std::string>{"819197 more refused the same way (records 4 to 819200): cut short",
                                            "record 819201 refused: checksum"}));
  EXPECT_EQ(log.Flush(), std::vector<std::string>{});
}

TEST(RefusalLog, DifferentRefusalsAreEachToldAndTheCountComesAtTheEnd) {
  RefusalLog log;
  std::vector<std::string> said;
  for (const char* reason : {"a", "b", "a", "b"}) {
    // Each refusal so far gave one line, so the size plus one is the next record number.
    for (auto& line : Feed(log, int(said.size()) + 1, 1, reason)) said.push_back(line);
  }
  EXPECT_EQ(said.size(), 4u);
  // Record 4 was already a "b", so 5 and 6 fill the three and 7 and 8 are counted.
  EXPECT_EQ(Feed(log, 5, 4, "b").size(), 2u) << "three alike in a row are told";
  EXPECT_EQ(log.Flush(), std::vector<std::string>{"2 more refused the same way (records 7 to 8): b"});
  EXPECT_EQ(log.Flush(), std::vector<std::string>{});
  EXPECT_EQ(Feed(log, 1, 4, "stray").back(), "record 3 refused: stray");
  EXPECT_EQ(log.Flush(), std::vector<std::string>{"1 more refused the same way (record 4): stray"});
}

}  // namespace
}  // namespace kup::sim
