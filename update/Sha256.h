#pragma once
// SHA-256, so that a report can name the image it loaded in a way anyone can check with
// sha256sum. Small and on its own: the Windows build has no library that offers it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kup::update {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  Sha256();
  // Takes bytes in pieces of any size; the digest is the same however they are cut.
  void Add(std::span<const std::uint8_t> bytes);
  // The digest of everything added. The object is spent afterwards.
  Digest Finish();

 private:
  void Compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // in bytes
};

// The digest of bytes in lower-case hex, as sha256sum prints it.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace kup::update
