#pragma once
// One JSON value on one line, as the report and the gang's protocol write it: dump() escapes
// control characters, so a text with a line end stays one line; bytes that are not UTF-8 (a
// device path, a system text in a Windows code page, a USB string) become U+FFFD rather than
// cost the line.
#include <nlohmann/json.hpp>
#include <string>

namespace kup::flash {

template <class Json>
std::string JsonLine(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace kup::flash
