/*
 * Fills the erase line; chip 4 ends it with "Chip:  4".
 */
#include "update/OperatorTexts.h"

#include <cstdio>

namespace kup::update::text {

std::string EraseLine(int chip) {
  char line[48];
  std::snprintf(line, sizeof line, EraseFormat, chip);
  return line;
}

}  // namespace kup::update::text
