#include "ui/form/Application.h"

namespace kup::ui::form {

void LowerAsciiLetters(std::span<char> text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

std::string ApplicationTitle(std::string_view programPath, LowerCase lower) {
  const std::size_t slash = programPath.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? programPath : programPath.substr(slash + 1));
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  // The first character taken as one byte: right for UTF-8, whose lowering here leaves the
  // bytes of a multi-byte character alone, and for the single-byte ANSI code pages.
  if (name.size() > 1) lower(std::span<char>(name).subspan(1));
  return name;
}

}  // namespace kup::ui::form
