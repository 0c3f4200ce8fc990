/*
 * Words a port's label and its default-device note, and puts the label in front of error text
 * before ConsoleMainThread shows it.
 */
#include "PortReport.h"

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

void PortReportConsole::ShowErrorDialog(const std::string& text) {
  // Stored before the label is added, so that lastError_ holds the bare text.
  lastError_ = text;
  ConsoleMainThread::ShowErrorDialog(label_.empty() ? text : label_ + ": " + text);
}

}  // namespace kup::flash
