#pragma once
// The columns a terminal gives text, for lining up columns and labels that hold port names,
// devices and messages in any language.
#include <cstddef>
#include <string_view>

namespace kup::flash {

// UTF-8 text's width in columns: one a character, none for a combining mark or a zero-width
// one, two for an East Asian wide one. A byte that is no part of UTF-8 takes one, as the
// terminal shows a stand-in for it.
std::size_t TextWidth(std::string_view text);

}  // namespace kup::flash
