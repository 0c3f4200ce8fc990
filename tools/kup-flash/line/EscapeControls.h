#pragma once
// Port names, devices and messages come from the user and from devices: whatever they hold
// must neither end a line of a table or a display nor drive the terminal.
#include <string>
#include <string_view>

namespace kup::flash {

// The text with each control character written out: "\n", "\r", "\t", "\x1b" for the others
// and DEL, "\u0085" for the C1 ones. Everything else, UTF-8 or not, stays as it is; a
// backslash too, which Windows' device names are full of.
std::string EscapeControls(std::string_view text);

}  // namespace kup::flash
