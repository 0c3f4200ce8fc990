#pragma once
// The columns a terminal gives text, for lining up columns and labels that hold port names,
// devices and messages in any language.
#include <cstddef>
#include <string>
#include <string_view>

namespace kup::flash {

// UTF-8 text's width in columns: one a character, none for a combining mark or a zero-width
// one, two for an East Asian wide one. A byte that is no part of UTF-8 takes one, as the
// terminal shows a stand-in for it.
std::size_t TextWidth(std::string_view text);

// The text's beginning that takes no more than width columns, cut between characters (a mark
// that takes none stays with the character before it).
std::string FitToWidth(std::string_view text, std::size_t width);

}  // namespace kup::flash
