#include <cstring>
#include <string>

#include "platform/ErrnoText.h"

namespace kup::platform {

// The C runtime keeps strerror's buffer per thread here.
std::string ErrnoText(int code) { return std::strerror(code); }

}  // namespace kup::platform
