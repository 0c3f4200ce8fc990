#pragma once
// The command line of kup-flash.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "update/UpdateHost.h"

namespace kup::flash {

struct Options {
  enum class Action { Update, ListPorts, MapPort, UnmapPort, Help, Version };
  Action action = Action::Update;
  std::vector<std::string> ports;  // in the order given; none means COM1
  bool clearInternal = false;
  int simulate = 0;  // simulated devices to update instead of ports
  bool quiet = false;
  std::string image;                                          // empty: the embedded image
  std::optional<std::uint8_t> chipMask;                       // for an Intel HEX image
  std::string report;                                         // JSON Lines file to append to; empty: none
  std::string stationName;                                    // the report's station; empty: the host
  std::string expectSha256;                                   // the image's digest, lower case; empty: any
  bool json = false;                                          // --list-ports as JSON
  int tickMs = static_cast<int>(update::TickPeriod.count());  // the length of one timer tick; shorter only in tests
  bool member = false;                   // run one port for a gang's parent, reporting to it (--gang-member)
  bool station = false;                  // update device after device until cancelled
  int mapPort = 0;                       // --map-port, --unmap-port: n of COMn
  std::string mapDevice;                 // --map-port: the device
  std::vector<std::string> mappingArgs;  // their values as given, while the options are read

  bool operator==(const Options&) const = default;

  // The ports to update: those given, else COM1.
  std::vector<std::string> Ports() const { return ports.empty() ? std::vector<std::string>{"COM1"} : ports; }
};

// Parses argv; false with a message in error for a usage error.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

extern const char* const UsageText;
// After a usage error, as GNU tools do: the error, then where the whole usage is.
inline constexpr const char* TryHelpText = "Try 'kup-flash --help'.\n";

// The arguments (without the program) for the member of a gang that updates port, or one
// simulated device when options simulate. A member parses them into the run's Options but for
// the ports, the count of simulated devices, the member flag, and what only the parent needs
// (--image, --chip-mask, --report, --quiet: a member always reports its progress, the parent
// shows it). The image and the report are the parent's: it hands the member the checked
// image and writes its record.
std::vector<std::string> MemberArguments(const Options& options, const std::string& port);

}  // namespace kup::flash
