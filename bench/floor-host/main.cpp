// floor-host: sends the same records as an update run, in the same order, to a device on a
// terminal path and blocks for each answer. What it costs is the floor for any host.
//   floor-host PATH      exit status 0 when every answer came right
#include <cstdio>
#include <string>

#include "FloorLine.h"
#include "update/FirmwareImage.h"
#include "update/LoaderRecords.h"

namespace {

using namespace std::chrono_literals;
using kup::bench::FloorLine;

constexpr std::uint8_t PowerUpByte = 0x20;
constexpr std::uint8_t IdentificationByte = 0x51;
constexpr std::uint8_t Acknowledge = 0x59;

// The same acceptance as the update run: up to count bytes, the expected one among them.
bool Await(FloorLine& line, std::uint8_t expected, std::chrono::milliseconds bound, int count, const char* what) {
  for (; count > 0; --count) {
    const auto byte = line.ReadByte(bound);
    if (!byte) {
      std::fprintf(stderr, "floor-host: no answer to %s\n", what);
      return false;
    }
    if (*byte == expected) return true;
  }
  std::fprintf(stderr, "floor-host: wrong answer to %s\n", what);
  return false;
}

bool Update(FloorLine& line) {
  using namespace kup::update;
  line.SetBreak(true);
  if (!Await(line, PowerUpByte, 100000ms, 8, "power-up")) return false;
  line.SetBreak(false);
  if (!Await(line, IdentificationByte, 1000ms, 1, "identification")) return false;

  if (!line.Write(SecurityRecord()) || !Await(line, Acknowledge, 1000ms, 1, "the security record")) return false;
  const auto image = FirmwareImage();
  const unsigned mask = ImageChipMask(image);
  for (int chip = 1; chip <= 7; ++chip) {
    if (((mask >> chip) & 1) == 0) continue;
    if (!line.Write(EraseRecord(chip)) || !Await(line, Acknowledge, 2000ms, 1, "an erase record")) return false;
  }
  std::string record;
  record.reserve(DataRecordLength);
  ImageWalk walk(image);
  BlockRecord block;
  while (walk.Next(block)) {
    if (BuildDataRecord(block, record) != 0) {
      std::fprintf(stderr, "floor-host: damaged block record %u\n", block.number);
      return false;
    }
    if (!line.Write(record) || !Await(line, Acknowledge, 1000ms, 1, "a data record")) return false;
  }
  return line.Write(EndRecord) && Await(line, Acknowledge, 1000ms, 1, "the end record");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: floor-host PATH\n", stderr);
    return 2;
  }
  FloorLine line(argv[1]);
  if (!line.Open()) {
    std::fprintf(stderr, "floor-host: %s\n", line.Error().c_str());
    return 3;
  }
  return Update(line) ? 0 : 1;
}
