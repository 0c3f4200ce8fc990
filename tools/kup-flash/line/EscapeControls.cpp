#include "EscapeControls.h"

#include <cstdio>

namespace kup::flash {

std::string EscapeControls(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    char escaped[8];
    if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (byte == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) <= 0x9F &&
               static_cast<unsigned char>(text[at + 1]) >= 0x80) {
      // U+0080 to U+009F: terminals that read UTF-8 take some of them as controls (U+009B
      // starts an escape sequence as ESC [ does).
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(text[++at]));
      shown += escaped;
    } else {
      shown.push_back(text[at]);
    }
  }
  return shown;
}

}  // namespace kup::flash
