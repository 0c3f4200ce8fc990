#pragma once
// A directory of the test's own in the system's temporary folder, removed with what it holds:
// tests running side by side never share a path.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kup::test {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "kup-test-") {
    std::mt19937_64 draw(std::random_device{}() ^
                         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // create_directory is false for a name that is there already: only a new one is ours.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path candidate = base / (prefix + std::to_string(draw() % 1000000000u));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        path_ = std::move(candidate);
        return;
      }
    }
    throw std::runtime_error("no temporary directory in " + base.string());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of a file in it.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace kup::test
