#pragma once
// The updater's side of the dialogue with the loader, with the updater's reply rules: a byte
// awaited among `count` received ones within a time limit, the queue never emptied first.
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "tests/integration/sim/HostPort.h"

namespace kup::sim::test {

using std::chrono::milliseconds;

enum class Outcome { Done, NoAnswer, WrongAnswer, LineGone };
const char* OutcomeName(Outcome outcome);

Outcome WaitReply(HostPort& port, std::uint8_t expected, milliseconds timeout, int count);

struct DialogueTimes {
  milliseconds powerUp{10000};
  milliseconds id{1000};
  milliseconds record{1000};
  milliseconds erase{2000};
};

struct DialogueResult {
  Outcome outcome = Outcome::Done;
  std::string step;      // where it stopped: "power-up", "identification" or "record K"
  int acknowledged = 0;  // records answered 0x59
};

// The security record and the erase record of a chip as the updater writes them.
std::string Security();
std::string Erase(int chip);

// Power-up and identification only.
DialogueResult Detect(HostPort& port, const DialogueTimes& times = {});

// A whole update run with the image table given, as the updater does it: power-up,
// identification, security record, erase of the chips of the mask, the blocks, the end record.
// `skip` leaves out the blocks it is true for.
DialogueResult RunUpdate(HostPort& port, std::span<const std::uint8_t> table, const DialogueTimes& times = {},
                         const std::function<bool(int)>& skip = {});

}  // namespace kup::sim::test
