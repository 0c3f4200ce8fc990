#pragma once
// A PNG of an RGB picture, for the operator script's grab step: no library, the picture in
// "stored" deflate blocks, which any reader takes.
#include <cstdint>
#include <string>
#include <vector>

namespace kup::ui::win32 {

// rgb holds height rows of width pixels, 3 bytes each (red, green, blue), top row first.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb);

// The checksums of the format, exposed for their tests.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);
std::uint32_t Adler32(const std::vector<std::uint8_t>& data);

// False when the file cannot be written.
bool WritePng(const std::string& file, int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace kup::ui::win32
