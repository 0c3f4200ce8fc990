#pragma once
// The command line of kup-flash.
#include <string>
#include <vector>

namespace kup::flash {

struct Options {
  enum class Action { Update, ListPorts, Help, Version };
  Action action = Action::Update;
  std::string port = "COM1";
  bool clearInternal = false;
  bool simulate = false;
  bool quiet = false;
  int tickMs = 200;  // the length of one timer tick; shorter only in tests
};

// Parses argv; false with a message in error for a usage error.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// "COM1".."COM9" gives 1..9; 0 for anything else.
int ComPortNumber(const std::string& port);

extern const char* const UsageText;

}  // namespace kup::flash
