/*
 * Translates between reasons and their report names through one table that is read in both
 * directions, so a reason added to the enum needs its row here too. None has no row, which is how
 * it comes out as nothing and stays out of the list of failures.
 */
#include "Reason.h"

#include <iterator>
#include <utility>

namespace kup::flash {

namespace {

// The names once: the schema of the report line lists the same (a test holds them equal).
constexpr std::pair<Reason, const char*> Names[] = {
    {Reason::NoPowerUp, "no-power-up"},
    {Reason::NoAnswer, "no-answer"},
    {Reason::WrongAnswer, "wrong-answer"},
    {Reason::PortNotOpened, "port-not-opened"},
    {Reason::IoError, "io-error"},
    {Reason::ImageDamaged, "image-damaged"},
    {Reason::NotVerified, "not-verified"},
    {Reason::Cancelled, "cancelled"},
    {Reason::EndedWithoutResult, "ended-without-result"},
    {Reason::NotStarted, "not-started"},
};

}  // namespace

std::optional<std::string> ReasonName(Reason reason) {
  for (const auto& [value, name] : Names) {
    if (value == reason) return name;
  }
  return std::nullopt;
}

std::optional<Reason> ReasonNamed(const std::string& name) {
  for (const auto& [value, text] : Names) {
    if (name == text) return value;
  }
  return std::nullopt;
}

const std::vector<Reason>& FailureReasons() {
  // Built on the first call and kept from then on, so the returned reference stays valid.
  static const std::vector<Reason> reasons = [] {
    std::vector<Reason> all;
    for (const auto& entry : Names) all.push_back(entry.first);
    return all;
  }();
  return reasons;
}

}  // namespace kup::flash
