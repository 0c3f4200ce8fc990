/*
 * Cuts a text to its first 256 bytes, then strips trailing blanks, control characters and full
 * stops.
 */
#include <string>

#include "platform/Comm.h"

namespace kup::platform {

std::string TrimSystemText(std::string t) {
  if (t.size() > 256) {
    t.resize(256);
  }
  while (!t.empty()) {
    const auto c = static_cast<unsigned char>(t.back());
    if (c > ' ' && c != '.' && c != 0x7F) {
      break;
    }
    t.pop_back();
  }
  return t;
}

}  // namespace kup::platform
