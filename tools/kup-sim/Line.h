#pragma once
// The device's end of the serial line: a pseudo-terminal or a real port. The simulator waits
// on the descriptors a line names, then lets the line read and tell what changed.
#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/kup-sim/Pacer.h"

namespace kup::sim {

struct LineEvents {
  bool hostOpened = false;        // a pseudo-terminal's host opened the port
  bool hostClosed = false;        // the host closed the port (or dropped DSR on a real port)
  bool hostEmptiedInput = false;  // a pseudo-terminal's host flushed what it had not yet read
  int breaks = 0;                 // break reports on a real port
  int lineErrors = 0;             // framing or parity errors on a real port
  bool gone = false;              // the line failed for good: `error` says why
  std::string error;
};

class Line {
 public:
  virtual ~Line() = default;

  // The port the host opens.
  virtual const std::string& Path() const = 0;
  // Power comes with the host's break (a real port) rather than with its open (a pty).
  virtual bool BreakDriven() const = 0;
  virtual bool HostPresent() const = 0;

  virtual void Prepare(std::vector<pollfd>& fds, bool wantInput, bool wantOutput) = 0;
  // After the wait: reads what came into `input` and tells what changed.
  virtual void Service(std::span<const pollfd> fds, std::vector<std::uint8_t>& input, LineEvents& events,
                       Clock::time_point now) = 0;
  // When the line wants to look at the port again without being woken; nothing: never.
  virtual std::optional<Clock::time_point> NextSample() const { return std::nullopt; }
  // Bytes written, 0 when the line takes none now.
  virtual std::size_t Write(std::span<const std::uint8_t> bytes) = 0;
  // Pulls the plug: the host sees the port fail.
  virtual void Drop() = 0;
};

}  // namespace kup::sim
