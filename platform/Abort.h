#pragma once
// The platform's silent abort: an operation given up at the user's request. The default
// display of exceptions shows nothing for it.
#include <exception>

namespace kup::platform {

class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace kup::platform
