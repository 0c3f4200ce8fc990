#pragma once
// The core's texts are UTF-8; the dialog's controls take UTF-16.
#include <string>

namespace kup::ui::win32 {

std::wstring Widened(const std::string& text);
std::string Narrowed(const std::wstring& text);

}  // namespace kup::ui::win32
