#pragma once
// The application object's rule that every view keeps: the title taken from the program
// file's name. (What a failure shows is platform/FailureText's, below every front end.)
#include <span>
#include <string>
#include <string_view>

namespace kup::ui::form {

// Turns the letters of text into lower case in place, by the rule of the system the program
// file's name is spelt in.
using LowerCase = void (*)(std::span<char> text);

// A to Z only, whatever the C locale: the rule for a name in UTF-8, whose other bytes must
// stay whole (Qt sets the C locale from the environment, and a single-byte locale's tolower
// would change them).
void LowerAsciiLetters(std::span<char> text);

// The program file's name without its directory and without everything from the first "."
// on, every character after the first turned into lower case by lower. Either separator: a
// Windows path may come in either spelling.
std::string ApplicationTitle(std::string_view programPath, LowerCase lower);

}  // namespace kup::ui::form
