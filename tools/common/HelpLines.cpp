/*
 * Lays out help text by padding with spaces and splitting at newlines, and fills in default
 * values.
 */
#include "tools/common/HelpLines.h"

#include <algorithm>

namespace kup::tools {

std::string HelpLines(std::string_view usage, std::string_view help, std::size_t indent, std::size_t column) {
  std::string text(indent, ' ');
  text += usage;
  // With column 30, a text of 12 gets 18 spaces; one of 29 gets 2 and pushes its help past the
  // column.
  text.append(std::max(column, text.size() + 2) - text.size(), ' ');
  std::size_t start = 0;
  while (true) {
    const std::size_t end = help.find('\n', start);
    text += help.substr(start, end - start);
    text += '\n';
    if (end == std::string_view::npos || end + 1 == help.size()) break;
    start = end + 1;
    text.append(column, ' ');
  }
  return text;
}

std::string WithDefault(std::string_view text, std::string_view value) {
  std::string result(text);
  if (const std::size_t at = result.find("{}"); at != std::string::npos) result.replace(at, 2, value);
  return result;
}

}  // namespace kup::tools
