#include "ui/form/OperatorScript.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <utility>

#include "ui/form/Layout.h"

namespace kup::ui::form {

namespace {

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<std::string> Steps(const std::string& script) {
  std::vector<std::string> steps;
  std::size_t start = 0;
  // The last piece ends at the script's size, which puts start one past it and ends the loop.
  // Pieces that are blank after trimming are dropped, so "a; ;b;" gives two steps.
  while (start <= script.size()) {
    std::size_t end = script.find(';', start);
    if (end == std::string::npos) end = script.size();
    std::string step = Trimmed(script.substr(start, end - start));
    if (!step.empty()) steps.push_back(std::move(step));
    start = end + 1;
  }
  return steps;
}

std::optional<Button> ButtonNamed(const std::string& name) {
  for (Button button : Buttons) {
    if (ButtonControl(button).name == name) return button;
  }
  return std::nullopt;
}

// Text that does not start with a number counts as 0, so "sleep:" ends at once.
int Number(const std::string& text) { return std::atoi(text.c_str()); }

}  // namespace

OperatorScript::OperatorScript(const FormCore& form, ScriptTarget& target, const std::string& script)
    : FForm(form), FTarget(target), FSteps(Steps(script)) {}

bool OperatorScript::Step(Clock::time_point now) {
  while (FNext < FSteps.size()) {
    const std::string& step = FSteps[FNext];
    const std::size_t colon = step.find(':');
    const std::string verb = step.substr(0, colon);
    // Only the first colon separates, so a file name may hold further ones.
    const std::string argument = colon == std::string::npos ? std::string() : step.substr(colon + 1);
    if (!Perform(verb, argument, now)) return true;
    ++FNext;
    // One step that acts per call: the view must get to show what it did.
    if (verb != "sleep" && verb.rfind("wait", 0) != 0) return FNext < FSteps.size();
  }
  return false;
}

bool OperatorScript::Perform(const std::string& verb, const std::string& argument, Clock::time_point now) {
  if (verb == "grab") {
    if (!FTarget.Grab(argument)) std::fprintf(stderr, "kup: could not write %s\n", argument.c_str());
    return true;
  }
  if (verb == "click") {
    if (const std::optional<Button> button = ButtonNamed(argument)) {
      FTarget.Click(*button);
    } else {
      std::fprintf(stderr, "kup: no button \"%s\" in KUP_DRIVE\n", argument.c_str());
    }
    return true;
  }
  if (verb == "report") {
    if (!Report(argument)) std::fprintf(stderr, "kup: could not write %s\n", argument.c_str());
    return true;
  }
  if (verb == "close") {
    FTarget.RequestClose();
    return true;
  }
  if (verb == "wait-progress") return FForm.Progress() >= Number(argument);
  if (verb == "wait-box") return FTarget.BoxOpen();
  if (verb == "close-box") {
    FTarget.CloseBox();
    return true;
  }
  if (verb == "wait-idle") return FForm.ButtonEnabled(Button::Start);
  if (verb == "wait-focus") {
    const std::optional<Button> button = ButtonNamed(argument);
    if (!button) {
      std::fprintf(stderr, "kup: no button \"%s\" in KUP_DRIVE\n", argument.c_str());
      // Counts as done, since a wait for a button that does not exist would hold the script for
      // ever.
      return true;
    }
    return FTarget.Focused() == button;
  }
  if (verb == "sleep") {
    if (!FSleeping) {
      FSleeping = true;
      // The end is fixed on the first call only; taking it anew from each now would push it ahead
      // without end.
      FSleepEnd = now + std::chrono::milliseconds(Number(argument));
    }
    if (now < FSleepEnd) return false;
    // Cleared so that the next sleep step sets an end of its own.
    FSleeping = false;
    return true;
  }
  std::fprintf(stderr, "kup: unknown step \"%s\" in KUP_DRIVE\n", verb.c_str());
  return true;
}

bool OperatorScript::Report(const std::string& file) const {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const std::string& line : FForm.LogLines()) out << "log: " << line << '\n';
  out << "progress: " << FForm.Gauge().Progress() << '/' << FForm.Gauge().MaxValue() << '\n';
  out << "enabled:";
  // The buttons by their captions, in the tab order.
  for (Button button : Buttons) {
    if (FForm.ButtonEnabled(button)) out << ' ' << ButtonControl(button).caption;
  }
  out << "\nfocus:";
  for (Button button : Buttons) {
    if (FTarget.Focused() == button) out << ' ' << ButtonControl(button).caption;
  }
  out << "\ndefault:";
  for (Button button : Buttons) {
    if (FTarget.LooksDefault(button)) out << ' ' << ButtonControl(button).caption;
  }
  out << "\ntips:";
  for (int item = 0; item < 2; ++item) out << ' ' << FTarget.PortTip(item);
  out << '\n';
  if (FTarget.BoxOpen()) out << "box: " << FTarget.BoxText() << '\n';
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace kup::ui::form
