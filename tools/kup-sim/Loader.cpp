/*
 * Plays the device's loader: takes the host's bytes one at a time and answers each finished
 * record. Feed passes bytes to reader_, has Check judge a complete record, applies an accepted one
 * to the flash and counts the reply. Check picks the test by record kind, and an empty reason
 * means acceptance. The tests depend on what earlier records left in unlocked_, counts_ and the
 * flash, so StartRun must come before each new run.
 */
#include "tools/kup-sim/Loader.h"

#include <algorithm>

#include "update/HexText.h"

namespace kup::sim {
namespace {

using update::HexText;

constexpr std::uint8_t SecurityCount = 0x0C;
constexpr std::uint8_t EraseCount = 0x18;
// 64 bytes, which has to match Flash::BlockSize, as Program asserts that size.
constexpr std::uint8_t DataCount = 0x40;
constexpr std::uint8_t EndCount = 0x00;
constexpr std::uint8_t SecurityType = 0xB0;
constexpr std::uint8_t EndType = 0xFF;

// Types B1 to B7 erase chips 1 to 7. Whatever is not listed counts as data, so B8 is refused later
// as a block outside the flash. Valid data types end at 1B, well below the special ones.
RecordKind KindOfType(std::uint8_t type) {
  if (type == SecurityType) return RecordKind::Security;
  if (type > SecurityType && type <= SecurityType + Flash::Chips) return RecordKind::Erase;
  if (type == EndType) return RecordKind::End;
  return RecordKind::Data;
}

// The fields every record kind but data fixes: its byte count and address 0000.
bool CheckHead(const Record& record, std::uint8_t count, const char* what, Reply& reply) {
  if (record.count != count) {
    reply.reason = "byte count " + HexText(record.count, 2) + ", " + what + " has " + HexText(count, 2);
  } else if (record.address != 0) {
    reply.reason = "address " + HexText(record.address, 4) + ", " + what + " has 0000";
  }
  // Judges by the reason alone, so reply must come in without one.
  return reply.reason.empty();
}

}  // namespace

const char* KindName(RecordKind kind) {
  switch (kind) {
    case RecordKind::Security:
      return "security";
    case RecordKind::Erase:
      return "erase";
    case RecordKind::Data:
      return "data";
    case RecordKind::End:
      return "end";
    case RecordKind::Unknown:
      break;
  }
  return "unknown";
}

int RunCounts::Accepted() const {
  int sum = 0;
  for (int n : accepted) sum += n;
  return sum;
}

Loader::Loader(LoaderKeys keys, Flash& flash) : keys_(std::move(keys)), flash_(flash) {
  std::bitset<256> counts;
  // The reader learns only which byte counts exist at all; whether a count suits the record's type
  // is tested in Check.
  for (std::uint8_t count : {SecurityCount, EraseCount, DataCount, EndCount}) counts.set(count);
  reader_.AllowCounts(counts);
}

// The flash and the forced refusals are left alone: a chip erased in an earlier run still counts
// as erased, and its written blocks as written.
void Loader::StartRun() {
  reader_.Reset();
  unlocked_ = false;
  counts_ = RunCounts{};
}

std::optional<Reply> Loader::Feed(std::uint8_t byte) {
  Reply reply;
  switch (reader_.Feed(byte)) {
    case RecordReader::Result::Pending:
      return std::nullopt;
    case RecordReader::Result::Stray:
      // A stray byte belongs to no record, so the record counter does not move and no forced
      // refusal can apply to it.
      reply.reason = reader_.Reason();
      break;
    case RecordReader::Result::Refused:
      // A refused record still takes a number, so later numbers keep matching the records the host
      // sent.
      reply.record = ++counts_.records;
      reply.reason = reader_.Reason();
      break;
    case RecordReader::Result::Record:
      ++counts_.records;
      // Check returns a fresh Reply, so the record number can only be filled in afterwards.
      reply = Check(reader_.Last());
      reply.record = counts_.records;
      break;
  }
  // Stands before the flash is touched, so a record refused on purpose changes nothing even if it
  // was right. Its kind, chip and block stay in the reply.
  if (reply.record != 0 && forcedRefusals_.count(reply.record) != 0) {
    reply.byte = Nak;
    reply.reason = "refused on purpose (fault nak-at=" + std::to_string(reply.record) + ")";
  }
  if (reply.byte == Ack) {
    // Only now, so that a record refused for any reason leaves the flash as it was.
    switch (reply.kind) {
      case RecordKind::Security:
        unlocked_ = true;
        break;
      case RecordKind::Erase:
        flash_.Erase(reply.chip);
        counts_.chipsErased.push_back(reply.chip);
        break;
      case RecordKind::Data:
        // CheckData has already refused what Program asserts against: a wrong size, a block out of
        // range, a chip not erased, a block already written.
        flash_.Program(reply.block, reader_.Last().data);
        break;
      case RecordKind::End:
        // Set only for an accepted end record. From then on Check refuses every record until
        // StartRun.
        counts_.endReceived = true;
        break;
      case RecordKind::Unknown:
        break;
    }
  }
  Count(reply);
  return reply;
}

void Loader::Count(const Reply& reply) {
  if (reply.byte == Ack) {
    ++counts_.accepted[std::size_t(reply.kind)];
  } else {
    ++counts_.naks;
  }
}

Reply Loader::Check(const Record& record) {
  Reply reply;
  reply.kind = KindOfType(record.type);
  // Set before the test for a finished run, so that the reply to a late erase still names its
  // chip.
  if (reply.kind == RecordKind::Erase) reply.chip = record.type - SecurityType;
  if (counts_.endReceived) {
    reply.reason = std::string(KindName(reply.kind)) + " record after the end record";
    return reply;
  }
  switch (reply.kind) {
    case RecordKind::Security:
      CheckSecurity(record, reply);
      break;
    case RecordKind::Erase:
      CheckErase(record, reply);
      break;
    case RecordKind::Data:
      CheckData(record, reply);
      break;
    case RecordKind::End:
      CheckEnd(record, reply);
      break;
    case RecordKind::Unknown:
      break;
  }
  if (reply.reason.empty()) reply.byte = Ack;
  return reply;
}

void Loader::CheckSecurity(const Record& record, Reply& reply) {
  if (!CheckHead(record, SecurityCount, "a security record", reply)) return;
  // Head and checksum are right, so only the code itself can differ.
  if (record.text != keys_.securityRecord) reply.reason = "wrong security code";
}

void Loader::CheckErase(const Record& record, Reply& reply) {
  reply.chip = record.type - SecurityType;
  if (!CheckHead(record, EraseCount, "an erase record", reply)) return;
  // The four-iterator form compares the lengths too, so a payload of another length is unequal and
  // never read past its end.
  if (!std::equal(record.data.begin(), record.data.end(), keys_.erasePayload.begin(), keys_.erasePayload.end())) {
    reply.reason = "wrong erase payload for chip " + std::to_string(reply.chip);
  } else if (!unlocked_) {
    reply.reason = "erase of chip " + std::to_string(reply.chip) + " before the security record";
  }
}

void Loader::CheckData(const Record& record, Reply& reply) {
  if (record.count != DataCount) {
    reply.reason =
        "byte count " + HexText(record.count, 2) + " with type " + HexText(record.type, 2) + ": a data record has 40";
    return;
  }
  // The address field carries bits 0 to 9 of the block number, the type field bits 8 to 15:
  // bits 8 and 9 are in both and must agree.
  const unsigned address = record.address;
  // Type 05 with address 4080 gives 0x0502, block 1282, at byte address 14080 in chip 2. Bits 14
  // and 15 of the address are 1, as are the low two bits of the type, so the fields agree.
  const int block = (record.type << 8) | static_cast<int>((address >> 6) & 0xFF);
  if ((address & 0x3F) != 0) {
    reply.reason = "address " + HexText(address, 4) + " does not start a 64-byte block";
    return;
  }
  if (((address >> 14) & 3) != (record.type & 3u)) {
    reply.reason = "address " + HexText(address, 4) + " and type " + HexText(record.type, 2) + " disagree on the block";
    return;
  }
  // Filled in only once both fields make sense; Contract leaves a data record without a block
  // number out of its order check.
  reply.block = block;
  const std::string what =
      "block " + std::to_string(block) + " (byte address " + HexText(unsigned(block) * 64, 5) + ")";
  // The range has to be tested first: block 7168 would give chip 8, and the bitset test in Erased
  // throws for that.
  if (block >= Flash::Blocks) {
    reply.reason = what + " lies outside the flash";
  } else if (!unlocked_) {
    reply.reason = "data record for " + what + " before the security record";
  } else if (const int chip = Flash::ChipOfBlock(block); !flash_.Erased(chip)) {
    reply.reason = what + " is in chip " + std::to_string(chip) + ", which is not erased";
  } else if (flash_.Written(block)) {
    reply.reason = what + " is already written";
  }
}

void Loader::CheckEnd(const Record& record, Reply& reply) {
  if (!CheckHead(record, EndCount, "the end record", reply)) return;
  // Only the security record is required: an end record without any erase or data before it is
  // accepted.
  if (!unlocked_) reply.reason = "end record before the security record";
}

}  // namespace kup::sim
