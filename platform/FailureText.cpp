/*
 * Tells the silent EAbort, derived types included, from other exceptions by its dynamic type.
 */
#include "platform/FailureText.h"

#include "platform/Abort.h"

namespace kup::platform {

std::optional<std::string> FailureText(const std::exception& e) {
  if (dynamic_cast<const EAbort*>(&e)) return std::nullopt;
  return std::string(e.what()) + '.';
}

}  // namespace kup::platform
