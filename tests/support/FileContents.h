#pragma once
// A file's whole contents, read and written as bytes.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kup::test {

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

}  // namespace kup::test
