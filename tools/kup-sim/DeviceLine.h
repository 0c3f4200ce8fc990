#pragma once
// The line as a real serial port at 9600 baud, 8 data bits, no parity, 2 stop bits. The host
// holds break while it waits for power-up; the port tells of a break by its counter and by a
// marked byte sequence in the data (\377 \0 \0), and of the host's close by DSR falling where
// the cable carries the host's DTR.
#include <string>

#include "tools/kup-sim/Line.h"
#include "tools/kup-sim/MarkDecoder.h"

namespace kup::sim {

class DeviceLine final : public Line {
 public:
  // Throws std::system_error when the port cannot be opened or set up.
  explicit DeviceLine(std::string path);
  ~DeviceLine() override;
  DeviceLine(const DeviceLine&) = delete;
  DeviceLine& operator=(const DeviceLine&) = delete;

  const std::string& Path() const override { return path_; }
  bool BreakDriven() const override { return true; }
  bool HostPresent() const override { return fd_ >= 0; }
  void Prepare(std::vector<pollfd>& fds, bool wantInput, bool wantOutput) override;
  void Service(std::span<const pollfd> fds, std::vector<std::uint8_t>& input, LineEvents& events,
               Clock::time_point now) override;
  std::optional<Clock::time_point> NextSample() const override;
  std::size_t Write(std::span<const std::uint8_t> bytes) override;
  void Drop() override;

 private:
  void Sample(LineEvents& events, Clock::time_point now);

  std::string path_;
  int fd_ = -1;
  MarkDecoder marks_;
  bool countsBreaks_ = false;  // TIOCGICOUNT works: its brk counter is the one to trust
  int lastBrk_ = 0;
  bool readsModem_ = false;  // TIOCMGET works
  bool dsrSeen_ = false;
  Clock::time_point lastSample_{};
};

}  // namespace kup::sim
