/*
 * Rewrites "--name=" with nothing after the sign as two arguments, the name and an empty string,
 * and refuses a flag given a value; everything else passes through in order.
 */
#include "tools/common/InlineValues.h"

#include <algorithm>

namespace kup::tools {

namespace {

// Compares contents, not pointers, since name is a std::string.
bool Among(const std::string& name, std::span<const char* const> names) {
  return std::ranges::find(names, name) != names.end();
}

}  // namespace

std::optional<std::vector<std::string>> SettleInlineValues(const std::vector<std::string>& args,
                                                           std::span<const char* const> flags,
                                                           std::span<const char* const> valueOptions,
                                                           std::string& error) {
  std::vector<std::string> settled;
  for (const std::string& arg : args) {
    const auto eq = arg.find('=');
    // Without a '=', eq is npos and name is the whole argument.
    const std::string name = arg.substr(0, eq);
    const bool inlineValue = arg.rfind("--", 0) == 0 && eq != std::string::npos;
    if (inlineValue && Among(name, flags)) {
      error = name + " takes no value";
      return std::nullopt;
    }
    // In "--out=" eq is 5 and the size 6, so the value is empty.
    if (inlineValue && Among(name, valueOptions) && eq + 1 == arg.size()) {
      settled.push_back(name);
      settled.emplace_back();
    } else {
      settled.push_back(arg);
    }
  }
  return settled;
}

}  // namespace kup::tools
