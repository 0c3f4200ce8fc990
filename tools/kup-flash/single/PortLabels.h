#pragma once
// How kup-flash's console messages name the port they concern: which port and device a
// failure is about, and which device a COMn stands for when nobody named one.
#include <string>

#include "RunOutput.h"
#include "platform/ConsoleMainThread.h"

namespace kup::flash {

// "COM1 (/dev/ttyUSB0)"; the name alone where it is the device itself (a path, Windows).
std::string PortLabel(const std::string& portName, const std::string& device);

// The line that says which device a COMn stands for when nothing named one; empty otherwise.
std::string DefaultDeviceNote(const std::string& portName);

// The console's main-thread services with the port's error reports led by the port's label
// (a line may drive several devices, and "No such file or directory" alone names none), told
// through the run's output.
class LabelledConsole : public platform::ConsoleMainThread {
 public:
  explicit LabelledConsole(RunOutput& output) : output_(output) {}
  void SetPortLabel(std::string label) { label_ = std::move(label); }
  void ShowErrorDialog(const std::string& text) override;
  void ShowException(const std::exception& e) override;
  // The latest error text shown, without the label: a record of the update carries it.
  const std::string& LastError() const { return lastError_; }
  // The first error text shown since the last ForgetLastError: the call that failed first.
  const std::string& FirstError() const { return firstError_; }
  void ForgetLastError() {
    lastError_.clear();
    firstError_.clear();
  }
  RunOutput& Output() { return output_; }

 private:
  RunOutput& output_;
  std::string label_;
  std::string lastError_;
  std::string firstError_;
};

}  // namespace kup::flash
