#pragma once
// The C library's words for an errno value.
#include <string>

namespace kup::platform {

// What strerror says of an errno value, safe to ask from any thread (strerror may hand every
// thread the same buffer).
std::string ErrnoText(int code);

}  // namespace kup::platform
