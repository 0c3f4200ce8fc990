#include "PortLabels.h"

#include <optional>

#include "platform/FailureText.h"
#include "platform/PortNames.h"

namespace kup::flash {

std::string PortLabel(const std::string& portName, const std::string& device) {
  return device.empty() || device == portName ? portName : portName + " (" + device + ")";
}

std::string DefaultDeviceNote(const std::string& portName) {
  if (platform::PortDeviceNamed(portName)) return {};
  return "kup-flash: " + portName + " is " + platform::PortDevice(portName) + " (set KUP_" + portName +
         " to use another device)";
}

// The console's own words (platform::ConsoleMainThread), told where the run's output goes.
void LabelledConsole::ShowErrorDialog(const std::string& text) {
  lastError_ = text;
  if (firstError_.empty()) firstError_ = text;
  output_.Message(std::string(platform::ErrorTitle) + ": " + (label_.empty() ? text : label_ + ": " + text));
}

void LabelledConsole::ShowException(const std::exception& e) {
  if (const std::optional<std::string> text = platform::FailureText(e)) output_.Message(*text);
}

}  // namespace kup::flash
