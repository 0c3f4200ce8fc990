/*
 * Plays the host side of an update over a HostPort, one question and one answer at a time. Detect
 * waits for the two power-up bytes, and RunUpdate goes on from there only if both came. Each
 * record is then written and its answer awaited by WaitReply before the next one leaves. The first
 * outcome other than Done ends the run, and the result keeps the step and the count reached by
 * then.
 */
#include "tests/integration/sim/HostDialogue.h"

#include "update/FirmwareImage.h"
#include "update/LoaderRecords.h"

namespace kup::sim::test {

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Done:
      return "done";
    case Outcome::NoAnswer:
      return "no answer";
    case Outcome::WrongAnswer:
      return "wrong answer";
    case Outcome::LineGone:
      return "line gone";
  }
  return "?";
}

std::string Security() { return std::string(update::SecurityRecord()); }
std::string Erase(int chip) { return update::EraseRecord(chip); }

// The deadline covers all the bytes together, not each one. With count 8, seven other bytes
// followed by the expected one give Done, while an eighth wrong byte gives WrongAnswer without
// waiting for the time limit.
Outcome WaitReply(HostPort& port, std::uint8_t expected, milliseconds timeout, int count) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Outcome::NoAnswer;
    const auto byte = port.Read(left);
    // Read returns nothing both for a time-out and for a lost line; only Gone tells them apart.
    if (!byte) return port.Gone() ? Outcome::LineGone : Outcome::NoAnswer;
    if (*byte == expected) return Outcome::Done;
    if (--count <= 0) return Outcome::WrongAnswer;
  }
}

DialogueResult Detect(HostPort& port, const DialogueTimes& times) {
  DialogueResult result;
  result.step = "power-up";
  result.outcome = WaitReply(port, 0x20, times.powerUp, 8);
  if (result.outcome != Outcome::Done) return result;
  result.step = "identification";
  result.outcome = WaitReply(port, 0x51, times.id, 1);
  return result;
}

DialogueResult RunUpdate(HostPort& port, std::span<const std::uint8_t> table, const DialogueTimes& times,
                         const std::function<bool(int)>& skip) {
  DialogueResult result = Detect(port, times);
  if (result.outcome != Outcome::Done) return result;

  int record = 0;
  auto send = [&](std::string_view text, milliseconds timeout) {
    // Named before the write, so a failure leaves the name of the record that failed.
    result.step = "record " + std::to_string(++record);
    port.Write(text);
    result.outcome = WaitReply(port, 0x59, timeout, 1);
    if (result.outcome == Outcome::Done) ++result.acknowledged;
    return result.outcome == Outcome::Done;
  };

  if (!send(update::SecurityRecord(), times.record)) return result;
  const std::uint8_t mask = update::ImageChipMask(table);
  for (int chip = 1; chip <= 7; ++chip) {
    // Bit n of the mask stands for chip n, so 0x0E erases chips 1, 2 and 3. The short circuit
    // keeps send from running for the others.
    if ((mask >> chip & 1) != 0 && !send(update::EraseRecord(chip), times.erase)) return result;
  }
  update::ImageWalk walk(table);
  update::BlockRecord block;
  std::string text;
  while (walk.Next(block)) {
    // A skipped block uses up no record number, because only send counts.
    if (skip && skip(block.number)) continue;
    update::BuildDataRecord(block, text);
    if (!send(text, times.record)) return result;
  }
  if (!send(update::EndRecord, times.record)) return result;
  result.step = "end";
  return result;
}

}  // namespace kup::sim::test
