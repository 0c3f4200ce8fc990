/*
 * Judges the order in which a run's records arrive, not their contents, and keeps the first breach
 * as text. StartRun clears the state of a run; SentEarly and Received then write breach_ only
 * while it is empty. Received goes on tracking phase, chip and block after a breach. The
 * constructor fills place_ once, and it serves every run.
 */
#include "tools/kup-sim/Contract.h"

#include <algorithm>

namespace kup::sim {
namespace {

std::string Describe(const Reply& reply) {
  switch (reply.kind) {
    case RecordKind::Security:
      return "the security record";
    case RecordKind::Erase:
      return "erase of chip " + std::to_string(reply.chip);
    case RecordKind::Data:
      return reply.block < 0 ? "a data record" : "data for block " + std::to_string(reply.block);
    case RecordKind::End:
      return "the end record";
    case RecordKind::Unknown:
      break;
  }
  return "a record";
}

}  // namespace

Contract::Contract(const ExpectedImage* image) {
  if (image == nullptr) return;
  // An image without blocks still gets a full table of -1, so an empty place_ means that no image
  // was given. Blocks 5, 2, 9 give place_[5] = 0, place_[2] = 1, place_[9] = 2. Block numbers
  // index the table unchecked, so they must lie below Flash::Blocks.
  place_.assign(Flash::Blocks, -1);
  for (std::size_t i = 0; i < image->blocks.size(); ++i) place_[std::size_t(image->blocks[i])] = int(i);
}

void Contract::StartRun() {
  phase_ = Phase::Start;
  lastChip_ = 0;
  lastBlock_ = -1;
  breach_.clear();
}

void Contract::SentEarly(int record) {
  if (!breach_.empty()) return;
  breach_ = "record " + std::to_string(record) + " was sent before the answer to record " + std::to_string(record - 1);
}

void Contract::Break(const Reply& reply, const std::string& what) {
  if (!breach_.empty()) return;
  breach_ = "record " + std::to_string(reply.record) + " (" + Describe(reply) + ") " + what;
}

void Contract::Received(const Reply& reply) {
  if (reply.kind == RecordKind::Unknown) return;  // its kind unread: it orders nothing
  if (phase_ == Phase::End) {
    Break(reply, "after the end record: the end record comes last");
    return;
  }
  if (reply.kind == RecordKind::Data && reply.block < 0) return;  // nor does a block unread
  if (phase_ == Phase::Start && reply.kind != RecordKind::Security) {
    Break(reply, "before the security record: the security record comes first");
  }
  switch (reply.kind) {
    case RecordKind::Security:
      if (phase_ != Phase::Start) Break(reply, "again: the security record comes once, first");
      // std::max relies on the order of the Phase values: a late record cannot take the run back
      // to an earlier phase.
      phase_ = std::max(phase_, Phase::Security);
      break;
    case RecordKind::Erase:
      if (phase_ == Phase::Data) {
        Break(reply, "after data: the chips are erased before any block is programmed");
      } else if (reply.chip <= lastChip_) {
        Break(reply,
              "after the erase of chip " + std::to_string(lastChip_) + ": the chips are erased in ascending order");
      }
      // After erases 1, 3, 2 the last is the breach and lastChip_ stays 3.
      lastChip_ = std::max(lastChip_, reply.chip);
      phase_ = std::max(phase_, Phase::Erase);
      break;
    case RecordKind::Data:
      // The loader sets reply.block before it tests the range, so a block beyond the flash can
      // arrive here; hence the bound check before place_ is indexed.
      if (place_.empty()) {
        if (reply.block <= lastBlock_) {
          Break(reply, "after block " + std::to_string(lastBlock_) + ": the data comes in ascending block order");
        }
        lastBlock_ = std::max(lastBlock_, reply.block);
      } else if (const int place = reply.block < int(place_.size()) ? place_[std::size_t(reply.block)] : -1;
                 place >= 0) {
        // With image blocks 5, 2, 9, sending 2 and then 5 is a breach, as place 0 is not above
        // place 1. A block sent twice is one too.
        if (lastBlock_ >= 0 && place <= place_[std::size_t(lastBlock_)]) {
          Break(reply, "after block " + std::to_string(lastBlock_) + ": the data comes in the image's order");
        }
        if (lastBlock_ < 0 || place > place_[std::size_t(lastBlock_)]) lastBlock_ = reply.block;
      }
      phase_ = Phase::Data;
      break;
    case RecordKind::End:
      phase_ = Phase::End;
      break;
    case RecordKind::Unknown:
      break;
  }
}

}  // namespace kup::sim
