#pragma once
// The application object's rules that every view keeps: the title taken from the program
// file's name, and the default display of an exception that left a handler.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace kup::ui::form {

// The program file's name without its directory and without everything from the first "."
// on, every letter after the first in lower case (A to Z: the name's other bytes stay as they
// are). Either separator: a Windows path may come in either spelling.
std::string ApplicationTitle(std::string_view programPath);

// The text of the stop box for an exception that left a handler: its message with a full
// stop, always. Nothing for the silent abort.
std::optional<std::string> FailureMessage(const std::exception& e);

}  // namespace kup::ui::form
