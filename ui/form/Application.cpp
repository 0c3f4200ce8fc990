#include "ui/form/Application.h"

#include <cctype>

#include "platform/Abort.h"

namespace kup::ui::form {

std::string ApplicationTitle(std::string_view programPath) {
  const std::size_t slash = programPath.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? programPath : programPath.substr(slash + 1));
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  for (std::size_t i = 1; i < name.size(); ++i) {
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  return name;
}

std::optional<std::string> FailureMessage(const std::exception& e) {
  if (dynamic_cast<const platform::EAbort*>(&e)) return std::nullopt;
  return std::string(e.what()) + '.';
}

}  // namespace kup::ui::form
