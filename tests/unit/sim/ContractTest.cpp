/*
 * Checks the order in which a host sends its records against Contract. Play turns a list of events
 * into numbered replies, feeds them to the contract and returns the text of its first breach,
 * which a case compares word for word; an empty text means the order held. One table runs without
 * an image, where data blocks must ascend, the other with an image, whose own block list sets the
 * order. The cases of a table share one Contract, so each also relies on StartRun wiping what the
 * case before it left.
 */
#include "tools/kup-sim/Contract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kup::sim {
namespace {

// One event of a run as the host produced it: a record read whole, or a record that began
// before the answer to the one before it had gone out.
struct Event {
  RecordKind kind;
  int number = 0;  // chip of an erase, block of a data record
  bool early = false;
};

Event Security() { return {RecordKind::Security}; }
Event End() { return {RecordKind::End}; }
Event Erase(int chip) { return {RecordKind::Erase, chip}; }
Event Data(int block) { return {RecordKind::Data, block}; }
// Takes the event by value, so it can wrap any of the makers above inside a table: Early(Erase(2))
// is the same erase with the flag set.
Event Early(Event event) {
  event.early = true;
  return event;
}

// Numbers the records from 1 by their place in the list, so the number in an expected breach text
// can be counted off the case. Every reply is an Ack, so these tables say nothing about refused
// records.
std::string Play(Contract& contract, const std::vector<Event>& events) {
  contract.StartRun();
  int record = 0;
  for (const Event& event : events) {
    ++record;
    // Comes before Received for the same record, because a record begins before it is read whole.
    // With four records sent without waiting, the notice for record 2 is the first breach, and it
    // names record 1 as the unanswered one.
    if (event.early) contract.SentEarly(record);
    Reply reply;
    reply.byte = Ack;
    reply.record = record;
    reply.kind = event.kind;
    if (event.kind == RecordKind::Erase) reply.chip = event.number;
    if (event.kind == RecordKind::Data) reply.block = event.number;
    contract.Received(reply);
  }
  // Asked only after the whole list has been played, so a later breach has had its chance to
  // replace the first one and must not have done so.
  return contract.Breach();
}

struct Case {
  const char* what;
  std::vector<Event> events;
  std::string breach;  // the first one; empty: none
};

// Chips and blocks may be skipped, as 0, 5, 1024 shows, but their numbers must rise strictly: a
// repeat is a breach too. A run that stops without an end record breaks nothing. The last case
// goes wrong at record 3 (chip 1 after 2) and twice at record 5 (sent early, block 8 after 9), and
// just record 3 may be reported.
TEST(Contract, WithoutAnImageDataComesInAscendingBlockOrder) {
  const Case cases[] = {
      {"a whole run", {Security(), Erase(1), Erase(2), Erase(3), Data(0), Data(5), Data(1024), End()}, ""},
      {"no erase, no data", {Security(), End()}, ""},
      {"a run cut short", {Security(), Erase(2), Data(1024)}, ""},
      {"four records without waiting",
       {Security(), Early(Erase(1)), Early(Erase(2)), Early(Erase(3))},
       "record 2 was sent before the answer to record 1"},
      {"the host's erases from the top, its data backwards",
       {Security(), Erase(3), Erase(2), Erase(1), Data(1024), Data(5), End()},
       "record 3 (erase of chip 2) after the erase of chip 3: the chips are erased in ascending order"},
      {"a chip erased twice",
       {Security(), Erase(1), Erase(1)},
       "record 3 (erase of chip 1) after the erase of chip 1: the chips are erased in ascending order"},
      {"erase before security",
       {Erase(1), Security()},
       "record 1 (erase of chip 1) before the security record: the security record comes first"},
      {"data first",
       {Data(0)},
       "record 1 (data for block 0) before the security record: the security record comes first"},
      {"end first", {End()}, "record 1 (the end record) before the security record: the security record comes first"},
      {"security twice",
       {Security(), Erase(1), Security()},
       "record 3 (the security record) again: the security record comes once, first"},
      {"erase after data",
       {Security(), Erase(1), Data(0), Erase(2)},
       "record 4 (erase of chip 2) after data: the chips are erased before any block is programmed"},
      {"data in reverse order",
       {Security(), Erase(1), Data(7), Data(6)},
       "record 4 (data for block 6) after block 7: the data comes in ascending block order"},
      {"a block twice",
       {Security(), Erase(1), Data(7), Data(7)},
       "record 4 (data for block 7) after block 7: the data comes in ascending block order"},
      {"a record after the end",
       {Security(), End(), Data(3)},
       "record 3 (data for block 3) after the end record: the end record comes last"},
      {"the first breach is named",
       {Security(), Erase(2), Erase(1), Data(9), Early(Data(8))},
       "record 3 (erase of chip 1) after the erase of chip 2: the chips are erased in ascending order"},
  };
  Contract contract(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Play(contract, c.events), c.breach);
  }
}

// Order here means position in the image's list: 1030 is at 0, 3 at 1 and 1024 at 2. Sending 3,
// 1024, 1030 therefore goes 1, 2, 0 and breaks at the third block, record 6, although the numbers
// ascend. Blocks 5 and 4 have no position, so they neither break the order nor disturb the one
// between 1030 and 3.
TEST(Contract, WithAnImageDataComesInTheImagesOrder) {
  ExpectedImage image;
  image.chipMask = 0x06;
  image.blocks = {1030, 3, 1024};  // an image need not be ascending: its order is the one to keep
  image.data.resize(3);
  const Case cases[] = {
      {"the image's order", {Security(), Erase(1), Erase(2), Data(1030), Data(3), Data(1024), End()}, ""},
      {"ascending is not the image's order",
       {Security(), Erase(1), Erase(2), Data(3), Data(1024), Data(1030)},
       "record 6 (data for block 1030) after block 1024: the data comes in the image's order"},
      {"backwards",
       {Security(), Erase(1), Erase(2), Data(1024), Data(3), Data(1030)},
       "record 5 (data for block 3) after block 1024: the data comes in the image's order"},
      {"a block twice",
       {Security(), Erase(1), Erase(2), Data(1030), Data(3), Data(3)},
       "record 6 (data for block 3) after block 3: the data comes in the image's order"},
      // What is left out or not in the image is for the verdict to count, not an order broken.
      {"a block left out", {Security(), Erase(1), Erase(2), Data(1030), Data(1024), End()}, ""},
      {"blocks the image does not hold",
       {Security(), Erase(1), Erase(2), Data(5), Data(1030), Data(4), Data(3), End()},
       ""},
  };
  Contract contract(&image);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Play(contract, c.events), c.breach);
  }
}

TEST(Contract, ARecordNotReadWellEnoughOrdersNothingAndANewRunStartsClean) {
  Contract contract(nullptr);
  contract.StartRun();
  Reply unread;  // refused before its type was read
  unread.record = 1;
  contract.Received(unread);
  Reply unreadBlock;  // a data record refused before its block was read
  unreadBlock.record = 2;
  unreadBlock.kind = RecordKind::Data;
  contract.Received(unreadBlock);
  // Neither reply may count as a record ahead of security: one has no kind, the other no block.
  // That is why the security record can still arrive as number 3 without a breach.
  EXPECT_EQ(contract.Breach(), "");
  Reply security;
  security.record = 3;
  security.kind = RecordKind::Security;
  contract.Received(security);
  Reply end;
  end.record = 4;
  end.kind = RecordKind::End;
  contract.Received(end);
  EXPECT_EQ(contract.Breach(), "");
  // The same reply that passed as record 2 is a breach here, since the rule about the end needs no
  // block number. The text accordingly says "a data record" and names no block.
  unreadBlock.record = 5;  // after the end, whatever it holds
  contract.Received(unreadBlock);
  EXPECT_EQ(contract.Breach(), "record 5 (a data record) after the end record: the end record comes last");
  // Play starts a new run, so both the breach at record 5 and the end record before it must be
  // forgotten. The second call proves the same for the breach that this one leaves.
  EXPECT_EQ(Play(contract, {Security(), Erase(2), Erase(1)}),
            "record 3 (erase of chip 1) after the erase of chip 2: the chips are erased in ascending order");
  EXPECT_EQ(Play(contract, {Security(), Erase(1)}), "");
}

}  // namespace
}  // namespace kup::sim
