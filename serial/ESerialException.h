#pragma once
// The exception of the device dialogue: it carries only its message.
#include <stdexcept>
#include <string>

namespace kup::serial {

class ESerialException : public std::runtime_error {
 public:
  explicit ESerialException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kup::serial
