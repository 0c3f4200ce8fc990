#pragma once
// The figures of the image the program carries, read from the embedded table with update/'s
// own walk. Tests take them from here, so that a new resources/firmware.bin changes only the
// one test that pins them (tests/unit/update/FirmwareImageTest.cpp).
#include <algorithm>
#include <string>
#include <vector>

#include "update/FirmwareImage.h"
#include "update/ImageFigures.h"

namespace kup::test {

struct ShippedImageFacts {
  update::ImageFigures figures;
  int blocks = 0;          // block records
  std::vector<int> chips;  // the flash chips its chip mask erases, ascending

  // A whole update's records, numbered from 1 as the device counts them: the security
  // record, an erase record per chip, a data record per block, the end record.
  int FirstDataRecord() const { return 2 + static_cast<int>(chips.size()); }
  int EndRecord() const { return FirstDataRecord() + blocks; }
};

inline const ShippedImageFacts& ShippedImage() {
  static const ShippedImageFacts facts = [] {
    ShippedImageFacts f;
    f.figures = update::FiguresOf(update::FirmwareImage());
    f.blocks = static_cast<int>(f.figures.recordCount);
    for (int chip = 1; chip <= 7; ++chip)
      if ((f.figures.chipMask >> chip) & 1) f.chips.push_back(chip);
    return f;
  }();
  return facts;
}

// The chips an update of the shipped image erases, ascending; with memClear the four
// internal memories (chips 4 to 7) too.
inline std::vector<int> ErasedChips(bool memClear = false) {
  std::vector<int> chips = ShippedImage().chips;
  if (memClear)
    for (int chip = 4; chip <= 7; ++chip)
      if (std::find(chips.begin(), chips.end(), chip) == chips.end()) chips.push_back(chip);
  std::sort(chips.begin(), chips.end());
  return chips;
}

// "1 2 3": the chips as kup-sim's summary lists them.
inline std::string ErasedChipsText(bool memClear = false) {
  std::string text;
  for (int chip : ErasedChips(memClear)) text += (text.empty() ? "" : " ") + std::to_string(chip);
  return text;
}

// The log of a successful update of the shipped image, as the operator reads it.
inline std::vector<std::string> SuccessfulLog(bool memClear = false) {
  std::vector<std::string> log = {"Connect Korvald to AC !", "KORVALD / BRANTEL detected",
                                  "KORVALD / BRANTEL accepted security code"};
  for (int chip : ErasedChips(memClear)) log.push_back("Flash erase -  Chip:  " + std::to_string(chip));
  log.push_back("Update is running !!");
  log.push_back("Update succesful !!");
  return log;
}

}  // namespace kup::test
