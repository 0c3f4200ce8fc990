#pragma once
// An option's lines in a tool's --help: its usage on the left, its text from a column on.
#include <cstddef>
#include <string>
#include <string_view>

namespace kup::tools {

// "usage" indented by indent, then the help from column on (at least two spaces after the
// usage); each further line of help starts at column. Ends with a newline.
std::string HelpLines(std::string_view usage, std::string_view help, std::size_t indent, std::size_t column);

// text with its first "{}" replaced by value; text as it is where it has none.
std::string WithDefault(std::string_view text, std::string_view value);

}  // namespace kup::tools
