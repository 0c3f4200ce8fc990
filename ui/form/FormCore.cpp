#include "ui/form/FormCore.h"

#include <array>

#include "platform/FailureText.h"
#include "platform/MainThread.h"
#include "update/FirmwareImage.h"
#include "update/LoaderLine.h"
#include "update/UpdateRun.h"

namespace kup::ui::form {

namespace {

constexpr char16_t Escape = 27;

constexpr std::size_t Index(Button button) { return static_cast<std::size_t>(button); }

// Which buttons each phase of a run enables, by Button; Abbruch stays usable while the run
// waits for the device to power up.
using PhaseButtons = std::array<bool, 3>;

constexpr PhaseButtons ButtonsOf(update::RunPhase phase) {
  switch (phase) {
    case update::RunPhase::AwaitingPowerUp:
      return {false, false, true};
    case update::RunPhase::Dialogue:
      return {false, false, false};
    case update::RunPhase::Idle:
      break;
  }
  return {true, true, true};
}

// The order of the run's frame: it disables Start, then Exit (Abbruch later, by itself), and
// its clean-up enables Abbruch, then Exit, then Start.
constexpr Button DisableOrder[] = {Button::Start, Button::Exit, Button::Cancel};
constexpr Button EnableOrder[] = {Button::Cancel, Button::Exit, Button::Start};

}  // namespace

FormCore::FormCore() : Serial(std::make_unique<serial::TSerial>()) { update::PrepareLoaderLine(*Serial); }

FormCore::~FormCore() = default;

void FormCore::FormCreate() {
  Guarded([this] {
    FGauge.SetMaxValue(update::FirmwareBlockRecordCount());
    ShowGauge(FGauge);
    RecolourLogos();
  });
}

void FormCore::BtnStartClick() {
  // A disabled Start takes no click; a view that still passes one on starts nothing nested.
  if (FRunning || !ButtonEnabled(Button::Start)) return;
  FRunning = true;
  // The run cleans up after itself and then raises its failure, shown here.
  Guarded([this] {
    update::UpdateRun run(*this, *Serial);
    run.Run(static_cast<serial::sPorts>(SelectedPort() + 1));
  });
  FRunning = false;
  if (FCloseHeld) {
    FCloseHeld = false;
    Close();
  }
}

void FormCore::Click(Button button) {
  // A click queued before the button was disabled finds it disabled: ignored.
  if (!ButtonEnabled(button)) return;
  switch (button) {
    case Button::Start:
      BtnStartClick();
      return;
    case Button::Exit:
      BtnExitClick();
      return;
    case Button::Cancel:
      BtnCancelClick();
      return;
  }
}

void FormCore::BtnExitClick() {
  FCancel = true;
  Close();
}

void FormCore::BtnCancelClick() { FCancel = true; }

void FormCore::Timer1Timer() { FTicks = update::NextTicks(FTicks); }

void FormCore::FormKeyPress(char16_t& key) {
  if (key == Escape) {
    FCancel = true;
  } else {
    key = 0;
  }
}

void FormCore::CloseRequest() { Close(); }

void FormCore::Close() {
  // A close met during a run waits for the run and its clean-up; then the program ends.
  if (FRunning) {
    FCloseHeld = true;
    return;
  }
  Quit();
}

std::optional<Button> FormCore::EnterButton(std::optional<Button> focused, bool withModifier) const {
  if (withModifier) return std::nullopt;
  const Button target = focused.value_or(Button::Start);
  if (!ButtonEnabled(target)) return std::nullopt;
  return target;
}

int FormCore::LogTopLine() const {
  const int count = static_cast<int>(FLog.size());
  return count > LogLinesInView ? count - LogLinesInView : 0;
}

bool FormCore::ButtonEnabled(Button button) const { return FEnabled[Index(button)]; }

void FormCore::ClearLog() {
  FLog.clear();
  ShowLogCleared();
}

void FormCore::AddLog(const std::string& line) {
  FLog.push_back(line);
  ShowLogLine(line, LogTopLine());
}

void FormCore::PhaseChanged(update::RunPhase phase) {
  const PhaseButtons buttons = ButtonsOf(phase);
  for (Button button : DisableOrder) {
    if (!buttons[Index(button)]) SetButton(button, false);
  }
  for (Button button : EnableOrder) {
    if (buttons[Index(button)]) SetButton(button, true);
  }
}

void FormCore::SetButton(Button button, bool enabled) {
  if (FEnabled[Index(button)] == enabled) return;
  FEnabled[Index(button)] = enabled;
  ShowButtonEnabled(button, enabled);
}

void FormCore::SetProgress(int progress) {
  if (FGauge.SetProgress(progress)) ShowGauge(FGauge);
}

void FormCore::ProcessMessages() { platform::MainThread().ProcessMessages(); }

void FormCore::WaitForMessages(std::chrono::milliseconds bound) { platform::MainThread().WaitForMessages(bound); }

void FormCore::ShowException(const std::exception& e) {
  if (const std::optional<std::string> message = platform::FailureText(e)) ShowFailure(*message);
}

}  // namespace kup::ui::form
