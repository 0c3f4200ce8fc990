#pragma once
// TKUpForm's behaviour without a toolkit: the update run's host (log, gauge, phases, the
// cancel flag, the tick counter), the handlers of the buttons, the timer and the keys, and
// when a close request takes effect. A view (Qt, Win32) derives from it, binds its controls
// to the handlers and shows what the hooks below tell it.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "serial/TSerial.h"
#include "ui/form/GaugeModel.h"
#include "update/UpdateHost.h"

namespace kup::ui::form {

enum class Button { Start, Exit, Cancel };
// The three, in the tab order.
inline constexpr Button Buttons[] = {Button::Start, Button::Exit, Button::Cancel};

// The log shows its last lines, this many, each this many pixels high.
inline constexpr int LogLinesInView = 3;
inline constexpr int LogLineHeight = 13;

class FormCore : public update::UpdateHost {
 public:
  FormCore();
  ~FormCore() override;
  FormCore(const FormCore&) = delete;
  FormCore& operator=(const FormCore&) = delete;

  // The serial component, set up for the loader's line.
  std::unique_ptr<serial::TSerial> Serial;

  // A click on one of the buttons, whatever made it (the mouse, Space, Enter, the script):
  // its handler runs if the button is enabled, as a disabled button takes no click. Every
  // view passes its buttons' clicks here.
  void Click(Button button);

  // Handlers, bound by the view to its controls and timer.
  // The gauge's maximum from the image, then the logos recoloured. Called by the view once
  // its controls exist; what it raises is shown the default way.
  void FormCreate();
  // The update run. Its failure is shown after its clean-up, by ShowFailure.
  void BtnStartClick();
  // Sets FCancel, then closes the dialog.
  void BtnExitClick();
  // Sets FCancel.
  void BtnCancelClick();
  // One tick of the timer: FTicks becomes update::NextTicks(FTicks).
  void Timer1Timer();
  // Sees every character typed in the dialog before the focused control: Esc sets FCancel
  // and goes on unchanged; any other character becomes 0 and reaches no control.
  void FormKeyPress(char16_t& key);
  // A close request of the window system or the task bar: the dialog closes as by Exit, but
  // FCancel stays as it is.
  void CloseRequest();

  // Enter without Shift, Ctrl or Alt presses the focused push button if one of the three
  // has the focus, else the default button; a disabled one ignores it. The button that
  // takes it, if any; the view clicks it.
  std::optional<Button> EnterButton(std::optional<Button> focused, bool withModifier) const;

  // What the view shows.
  const std::vector<std::string>& LogLines() const { return FLog; }
  // The first line in view: the last LogLinesInView lines are, once there are more.
  int LogTopLine() const;
  const GaugeModel& Gauge() const { return FGauge; }
  bool ButtonEnabled(Button button) const;
  // True while BtnStartClick runs, its failure box included.
  bool Running() const { return FRunning; }

  // UpdateHost.
  void ClearLog() override;
  void AddLog(const std::string& line) override;
  void PhaseChanged(update::RunPhase phase) override;
  int Progress() const override { return FGauge.Progress(); }
  void SetProgress(int progress) override;
  void ProcessMessages() override;
  void WaitForMessages(std::chrono::milliseconds bound) override;
  bool MemClear() const override { return MemClearChecked(); }
  bool Cancelled() const override { return FCancel; }
  void ClearCancel() override { FCancel = false; }
  std::int32_t Ticks() const override { return FTicks; }

 protected:
  // The view's part. Each is called on the main thread, after the core's state changed.
  virtual void ShowLogCleared() = 0;
  // A line appended; topLine is LogTopLine().
  virtual void ShowLogLine(const std::string& line, int topLine) = 0;
  // A control that loses its enabled state while it has the focus hands the focus to the
  // dialog itself, so that Esc still reaches FormKeyPress.
  virtual void ShowButtonEnabled(Button button, bool enabled) = 0;
  // The gauge's first figures, then each time its whole percentage changed: the view redraws
  // it. A progress that leaves the percentage as it was is not shown.
  virtual void ShowGauge(const GaugeModel& gauge) = 0;
  // The port group's selected item: 0 for "COM 1", 1 for "COM 2".
  virtual int SelectedPort() const = 0;
  virtual bool MemClearChecked() const = 0;
  // Tells the application to end once control is back in its message loop (HeldQuit).
  virtual void Quit() = 0;
  // The default display of an exception: the stop box with message, under the title.
  virtual void ShowFailure(const std::string& message) = 0;
  // Turns the silver pixels of both logos into the dialog's face colour.
  virtual void RecolourLogos() = 0;

  // Runs a handler and shows what it raises the default way.
  template <typename Handler>
  void Guarded(Handler&& handler) {
    try {
      handler();
    } catch (const std::exception& e) {
      ShowException(e);
    }
  }
  void ShowException(const std::exception& e);

 private:
  void Close();
  void SetButton(Button button, bool enabled);

  std::vector<std::string> FLog;
  GaugeModel FGauge;
  bool FEnabled[3] = {true, true, true};
  bool FCancel = false;
  std::int32_t FTicks = 0;
  bool FRunning = false;
  bool FCloseHeld = false;
};

}  // namespace kup::ui::form
