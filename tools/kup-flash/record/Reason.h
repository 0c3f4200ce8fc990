#pragma once
// Why a run did not update its device, from a closed set that a dashboard can count: the
// report's `reason`. The dialogue's own texts stay in the line's message.
#include <optional>
#include <string>
#include <vector>

namespace kup::flash {

enum class Reason {
  None,                // updated: the line's reason is null
  NoPowerUp,           // no power-up byte within the wait: no device, or one not powered
  NoAnswer,            // the device stopped answering ("Hardware antwortet nicht !")
  WrongAnswer,         // an answer other than the one due ("Hardware antwortet falsch !")
  PortNotOpened,       // the port could not be opened, or cannot be named here
  IoError,             // a call on the open port failed (a device that went away: EIO)
  ImageDamaged,        // the image failed its check: nothing was sent
  NotVerified,         // --simulate: the simulated device's flash is not the image
  Cancelled,           // Ctrl-C, SIGTERM, SIGHUP
  EndedWithoutResult,  // the port's process ended before it told its outcome (killed, crashed)
  NotStarted,          // the port's process could not be started
};

// "no-power-up", ...; nothing for None.
std::optional<std::string> ReasonName(Reason reason);
// The reason a name stands for; nothing for a name that is none of them.
std::optional<Reason> ReasonNamed(const std::string& name);
// Every reason but None, in the order above: the closed set.
const std::vector<Reason>& FailureReasons();

}  // namespace kup::flash
