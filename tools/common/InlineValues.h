#pragma once
// `--name=value` on the command lines of our tools, read as each of them has always read it.
// CLI11 takes `--name=` as `--name` with the next argument for its value, and lets a flag
// take `=value`: neither is meant. Settled here before CLI11 sees the arguments.
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kup::tools {

// `--name=` of one of valueOptions becomes `--name` and an empty argument, so that the value
// stays empty; `--flag=...` of one of flags is refused, and error says "--flag takes no
// value". Everything else passes as it is, in its order.
std::optional<std::vector<std::string>> SettleInlineValues(const std::vector<std::string>& args,
                                                           std::span<const char* const> flags,
                                                           std::span<const char* const> valueOptions,
                                                           std::string& error);

}  // namespace kup::tools
