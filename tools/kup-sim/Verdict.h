#pragma once
// What a run left behind, and whether it is a complete and correct update.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/kup-sim/Flash.h"
#include "tools/kup-sim/Loader.h"
#include "update/FirmwareImage.h"

namespace kup::sim {

// The largest image table that can make sense: a block record for every block of the flash.
inline constexpr std::size_t MaxImageSize = 1 + std::size_t(Flash::Blocks) * update::BlockRecordSize + 2;

// The flash an update with an image table must leave.
struct ExpectedImage {
  std::uint8_t chipMask = 0;
  std::vector<int> blocks;                                       // in table order
  std::vector<std::array<std::uint8_t, Flash::BlockSize>> data;  // of each block
};

// Reads an image table file, at most MaxImageSize bytes of it; nothing, with `error`, when it
// cannot be one.
std::optional<ExpectedImage> LoadImage(const std::string& path, std::string& error);
std::optional<ExpectedImage> ParseImage(const std::vector<std::uint8_t>& table, std::string& error);

// "run 1: 7 records accepted (security 1, erase 2, data 3, end 1); chips erased: 1 2; ..."
std::string Summary(int run, const RunCounts& counts);

// Everything wrong with the last run and the flash; empty for a good update. Without an image
// a run is good when its end record was accepted, nothing was refused and the host kept the
// loader's contract (`breach` empty).
std::vector<std::string> Judge(const RunCounts* lastRun, const Flash& flash, const ExpectedImage* image,
                               const std::string& breach = {});

}  // namespace kup::sim
