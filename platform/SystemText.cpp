#include <string>

#include "platform/Comm.h"

namespace kup::platform {

std::string TrimSystemText(std::string text) {
  if (text.size() > 256) text.resize(256);
  while (!text.empty()) {
    const unsigned char last = static_cast<unsigned char>(text.back());
    if (last == ' ' || last == '.' || last < 0x20 || last == 0x7F) {
      text.pop_back();
    } else {
      break;
    }
  }
  return text;
}

}  // namespace kup::platform
