#include <cstring>
#include <string>

#include "platform/ErrnoText.h"

namespace kup::platform {

namespace {

// strerror_r comes in two flavours; both end up here.
[[maybe_unused]] const char* MessageOf(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* MessageOf(const char* result, const char*) { return result; }

}  // namespace

std::string ErrnoText(int code) {
  char buffer[512] = {};
  const char* text = MessageOf(strerror_r(code, buffer, sizeof buffer), buffer);
  return text != nullptr ? text : "Unknown error " + std::to_string(code);
}

}  // namespace kup::platform
