#pragma once
// A scripted operator for screenshots and end-to-end tests, switched on by the environment
// variable KUP_DRIVE: steps separated by ";", done one after the other while the program
// runs normally (also inside an update run, whose waits process messages). The same script
// drives every view:
//   grab:FILE          write a PNG of the program's windows to FILE
//   click:NAME         click BtnStart, BtnExit or BtnCancel
//   close              a close request of the window system
//   wait-progress:N    wait until the gauge's progress is at least N
//   wait-box           wait until a message box is open
//   close-box          press the open message box's OK button
//   wait-idle          wait until the Start button is enabled again
//   wait-focus:NAME    wait until BtnStart, BtnExit or BtnCancel has the keyboard focus (a
//                      real operator's Tab, from outside the script)
//   sleep:MS           wait MS milliseconds
//   report:FILE        write what the dialog shows to FILE, a line each: "log: LINE" for every
//                      log line, "progress: N/MAX", "enabled: Start Exit Abbruch" (the enabled
//                      buttons), "focus: Abbruch" (the button with the keyboard focus, if
//                      any), "default: Start" (the buttons with the default look),
//                      "tips: COM12 COM2" (the port items' tool tips: the ports they lead
//                      to), and "box: TITLE: TEXT" while a message box is open
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ui/form/FormCore.h"

namespace kup::ui::form {

// What a step asks of the view.
class ScriptTarget {
 public:
  virtual ~ScriptTarget() = default;
  // False when the picture could not be written.
  virtual bool Grab(const std::string& file) = 0;
  // Queued: the handler may run for long (an update run), and the script's own timer must
  // not be inside it.
  virtual void Click(Button button) = 0;
  virtual void RequestClose() = 0;
  virtual bool BoxOpen() const = 0;
  // "TITLE: TEXT" of the open message box.
  virtual std::string BoxText() const = 0;
  virtual void CloseBox() = 0;
  // The push button that has the keyboard focus, if one of the three has it.
  virtual std::optional<Button> Focused() const = 0;
  // Whether the button shows the default look, the frame of the button that Enter presses.
  virtual bool LooksDefault(Button button) const = 0;
  // The tool tip of port item n (0: "COM 1"), as it would show now.
  virtual std::string PortTip(int item) const = 0;
};

// How often a view calls Step.
inline constexpr std::chrono::milliseconds ScriptStepPeriod{50};

class OperatorScript {
 public:
  using Clock = std::chrono::steady_clock;

  OperatorScript(const FormCore& form, ScriptTarget& target, const std::string& script);

  // Does the steps that can be done now; the view calls it every ScriptStepPeriod. False once
  // all are.
  bool Step(Clock::time_point now = Clock::now());

 private:
  // True when the step is done; false to try again at the next call.
  bool Perform(const std::string& verb, const std::string& argument, Clock::time_point now);
  bool Report(const std::string& file) const;

  const FormCore& FForm;
  ScriptTarget& FTarget;
  std::vector<std::string> FSteps;
  std::size_t FNext = 0;
  bool FSleeping = false;
  Clock::time_point FSleepEnd;
};

}  // namespace kup::ui::form
