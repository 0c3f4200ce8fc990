#pragma once
// How every front end words a failure: the console, kup-flash's ports, the Qt and the Win32
// dialog all show the same text under the same title.
#include <exception>
#include <optional>
#include <string>

namespace kup::platform {

// The error dialog's title, and the word that leads the console's error line.
inline constexpr char ErrorTitle[] = "Fehler";

// The text shown for an exception that left a handler: its message with a full stop, always.
// Nothing for the silent abort.
std::optional<std::string> FailureText(const std::exception& e);

}  // namespace kup::platform
