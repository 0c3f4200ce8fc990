#include "GangArguments.h"

namespace kup::flash {

std::vector<std::string> MemberArguments(const Options& options, const std::string& port) {
  std::vector<std::string> args = {"--gang-member"};
  if (options.simulate > 0) {
    args.push_back("--simulate");
  } else {
    args.insert(args.end(), {"--port", port});
  }
  if (options.clearInternal) args.push_back("--clear-internal");
  if (options.quiet) args.push_back("--quiet");
  if (!options.image.empty()) args.insert(args.end(), {"--image", options.image});
  if (options.chipMask) args.insert(args.end(), {"--chip-mask", std::to_string(*options.chipMask)});
  if (!options.report.empty()) args.insert(args.end(), {"--report", options.report});
  args.insert(args.end(), {"--tick-ms", std::to_string(options.tickMs)});
  return args;
}

}  // namespace kup::flash
