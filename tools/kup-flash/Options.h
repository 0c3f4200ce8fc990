#pragma once
// The command line of kup-flash.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kup::flash {

struct Options {
  enum class Action { Update, ListPorts, MapPort, UnmapPort, Help, Version };
  Action action = Action::Update;
  std::vector<std::string> ports;  // in the order given; none means COM1
  bool clearInternal = false;
  int simulate = 0;  // simulated devices to update instead of ports
  bool quiet = false;
  std::string image;                     // empty: the embedded image
  std::optional<std::uint8_t> chipMask;  // for an Intel HEX image
  std::string report;                    // JSON Lines file to append to; empty: none
  bool json = false;                     // --list-ports as JSON
  int tickMs = 200;                      // the length of one timer tick; shorter only in tests
  bool member = false;                   // run one port for a gang's parent, reporting to it (--gang-member)
  int mapPort = 0;                       // --map-port, --unmap-port: n of COMn
  std::string mapDevice;                 // --map-port: the device

  bool operator==(const Options&) const = default;

  // The ports to update: those given, else COM1.
  std::vector<std::string> Ports() const { return ports.empty() ? std::vector<std::string>{"COM1"} : ports; }
};

// Parses argv; false with a message in error for a usage error.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

extern const char* const UsageText;

}  // namespace kup::flash
