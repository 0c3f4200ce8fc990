#pragma once
// The image kup-flash loads: the embedded one, or a file given by --image, checked whole
// before any port is opened.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Options.h"

namespace kup::flash {

struct FlashImage {
  std::vector<std::uint8_t> table;  // the loader table; for the embedded image a copy of it
  std::string path;                 // the file it came from; empty for the embedded image
  std::string sha256;               // of the table, lower-case hex
  int blockRecords = 0;
  std::uint8_t chipMask = 0;          // the image's own, without --clear-internal's chips
  std::vector<std::string> warnings;  // what is odd about --chip-mask for the HEX file's data

  std::span<const std::uint8_t> Table() const { return table; }
};

enum class ImageLoad {
  Loaded,
  WrongUsage,  // a table given with --chip-mask, or an Intel HEX file without it
  Damaged,     // unreadable, damaged, cut short, empty of data or too large
};

// Loads and checks the image options name (--image, --chip-mask), else takes the embedded
// one. Unless Loaded, error says why: for a damaged image it names the file and the first
// damaged block record.
ImageLoad LoadFlashImage(const Options& options, FlashImage& image, std::string& error);

// Takes a table that a gang's parent loaded and checked, checking it again as received.
ImageLoad TakeHandedImage(std::vector<std::uint8_t> table, FlashImage& image, std::string& error);

}  // namespace kup::flash
