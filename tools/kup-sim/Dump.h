#pragma once
// The flash dump file: tried before the line opens, so that a whole run is not spent on a dump
// that cannot be written, and written when a run ends.
#include <cstdint>
#include <span>
#include <string>

namespace kup::sim {

// Whether `path` can be written, leaving it as it was; false with the system's text in `error`.
bool DumpWritable(const std::string& path, std::string& error);
bool WriteDump(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace kup::sim
