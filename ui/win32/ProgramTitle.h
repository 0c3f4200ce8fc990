#pragma once
// The application's title on Windows: form::ApplicationTitle's rule with the system's own
// lower case. The program file's name comes in the ANSI code page and the boxes show their
// titles in it, so every letter of the name is lowered there, not only A to Z.
#include <string>
#include <string_view>

namespace kup::ui::win32 {

// The title for a program file's path spelt in the ANSI code page.
std::string TitleOf(std::string_view programPath);

// The running program's title.
std::string ProgramTitle();

}  // namespace kup::ui::win32
