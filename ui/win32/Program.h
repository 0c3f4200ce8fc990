#pragma once
// The program from its start to its end: the main-thread services, the dialog, the operator
// script of KUP_DRIVE and the message loop.
#include "ui/win32/WindowsApi.h"

#include <cstdint>
#include <string>

namespace kup::ui::win32 {

// Shows the stop box that ends the program: text under title, one OK button.
using StopBox = void (*)(const std::string& text, const std::string& title);

// The system's message box, owned by no window.
void ShowStopBox(const std::string& text, const std::string& title);

// What the stop box says when the dialog could not be created: why, in the system's words
// for code (nothing more where the system gave no code).
std::string CreateFailureText(std::uint32_t code);

// Runs the program; its exit code. 0 once the message loop has ended (Exit, a close
// request); 1 when the dialog could not be created, after stopBox has said why.
int RunProgram(HINSTANCE instance, StopBox stopBox);

}  // namespace kup::ui::win32
