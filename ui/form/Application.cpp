#include "ui/form/Application.h"

#include "platform/Abort.h"

namespace kup::ui::form {

std::string ApplicationTitle(std::string_view programPath) {
  const std::size_t slash = programPath.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? programPath : programPath.substr(slash + 1));
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  // A to Z only, whatever the C locale: Qt sets it from the environment, and a single-byte
  // locale's tolower would change the bytes of a UTF-8 name.
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] - 'A' + 'a');
  }
  return name;
}

std::optional<std::string> FailureMessage(const std::exception& e) {
  if (dynamic_cast<const platform::EAbort*>(&e)) return std::nullopt;
  return std::string(e.what()) + '.';
}

}  // namespace kup::ui::form
