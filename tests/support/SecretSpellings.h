#pragma once
// Every way the loader's secrets could be spelled in a line of text: their bytes, hex in upper
// and lower case run together or spaced, and a JSON list of numbers. A record that holds none
// of these holds neither the security code nor the erase payload.
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "update/LoaderSettings.h"

namespace kup::test {

inline std::string SecretHex(std::span<const std::uint8_t> bytes, const char* format, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char digits[8];
    std::snprintf(digits, sizeof digits, format, bytes[i]);
    text += (i > 0 ? separator : "") + std::string(digits);
  }
  return text;
}

inline std::vector<std::string> SecretSpellings() {
  std::vector<std::string> spellings;
  for (std::span<const std::uint8_t> secret :
       {std::span<const std::uint8_t>(update::SecurityCode), std::span<const std::uint8_t>(update::ErasePayload)}) {
    spellings.emplace_back(secret.begin(), secret.end());
    for (const char* format : {"%02x", "%02X"}) {
      for (const char* separator : {"", " ", ",", ":"}) spellings.push_back(SecretHex(secret, format, separator));
    }
    spellings.push_back(nlohmann::json(std::vector<int>(secret.begin(), secret.end())).dump());
  }
  return spellings;
}

}  // namespace kup::test
