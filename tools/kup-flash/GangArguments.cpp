#include "GangArguments.h"

namespace kup::flash {

std::vector<std::string> MemberArguments(const Options& options, const std::string& port) {
  // The image comes on the member's input and the report is the parent's: neither goes by
  // name. A value goes as --name=value, so that one beginning with '-' stays a value.
  std::vector<std::string> args = {"--gang-member"};
  args.push_back(options.simulate > 0 ? "--simulate" : "--port=" + port);
  if (options.clearInternal) args.emplace_back("--clear-internal");
  args.push_back("--tick-ms=" + std::to_string(options.tickMs));
  return args;
}

}  // namespace kup::flash
