#pragma once
// kup-sim's command line.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kup::sim {

// Misbehaviour on demand, the same in every run the faults apply to.
struct Faults {
  bool silent = false;                  // never powers up
  int garbage = 0;                      // bytes other than 0x20 sent before it
  std::optional<std::uint8_t> wrongId;  // sent in place of 0x51
  std::set<int> nakAt;                  // records answered 0x4E
  std::map<int, int> delayAt;           // record -> ms its answer is held back
  int hangupAt = 0;                     // record at which the line goes away; 0: never
  int deafAt = 0;                       // record from which nothing is read; 0: never
  int slowEraseMs = 0;                  // added to every erase answer
};

struct Options {
  std::string device;  // empty: a pseudo-terminal
  std::string link;
  int powerDelayMs = 300;
  int idDelayMs = 20;
  std::string dump;
  std::string expectImage;
  int runs = 1;
  int baud = 0;  // 0: no pacing
  bool verbose = false;
  bool timing = false;   // report the host's turnaround at the end of each run
  int faultRuns = 0;     // the faults apply to this many runs from faultsFrom; 0: to every run from it
  int faultsFrom = 1;    // the first run the faults apply to
  int nextDeviceMs = 0;  // a station: the pause between one device's run and the next one's power; 0: none
  bool help = false;
  bool version = false;
  Faults faults;
};

// Parses argv[1..]; on a bad argument returns nothing and says why in `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);
// Parses one --fault value into `faults`; false with `error` when it is not one.
bool ParseFault(const std::string& text, Faults& faults, std::string& error);

extern const char* const UsageText;

}  // namespace kup::sim
