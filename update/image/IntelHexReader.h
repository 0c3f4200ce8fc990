#pragma once
// Reads an Intel HEX file (record types 00 to 05) into the loader's address space.
// Every line's checksum is checked; data beyond the reach or written twice is refused, and
// the first fault stops the read with a message that names its line. A start address (03 or
// 05, which objcopy and srec_cat write) is kept for the summary: the loader has no use for it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kup::image {

// The loader's seven flash chips of 64 KiB each, byte addresses 0 to 7 * 64 KiB - 1.
inline constexpr std::uint32_t ChipSize = 0x10000;
inline constexpr std::uint32_t LoaderReach = 7 * ChipSize;

// A start address record: 03 gives CS:IP (segment in the high half), 05 a linear address.
struct StartAddress {
  std::uint8_t type = 0;
  std::uint32_t value = 0;
};

// How a summary shows it: "0x08000121 (record type 05)", "1000:0100 (record type 03)".
std::string StartAddressText(const StartAddress& start);

class IntelHexReader {
 public:
  // reach: one past the highest byte address accepted. It is held below block 0xFFFF, the
  // image's terminator, whatever is asked for.
  explicit IntelHexReader(std::uint32_t reach = LoaderReach);

  // Reads the text of a whole file. False on the first fault; Error() then says what and where.
  // A reader is used for one file.
  bool Read(std::string_view text);
  const std::string& Error() const { return error_; }

  std::uint32_t Reach() const { return reach_; }
  bool Written(std::uint32_t address) const { return address < reach_ && written_[address]; }
  // 0xFF where nothing was written, as erased flash reads.
  std::uint8_t Byte(std::uint32_t address) const { return bytes_[address]; }
  std::size_t BytesWritten() const { return bytesWritten_; }
  const std::optional<StartAddress>& Start() const { return start_; }

 private:
  bool ReadLine(std::string_view line, std::size_t lineNumber);
  bool Fail(std::size_t lineNumber, const std::string& what);

  std::uint32_t reach_;
  std::vector<std::uint8_t> bytes_;
  std::vector<bool> written_;
  std::size_t bytesWritten_ = 0;
  std::uint32_t base_ = 0;  // from the last 02 or 04 record
  bool segmented_ = false;  // 02: offsets wrap within the 64 KiB segment
  bool ended_ = false;      // the 01 record was read
  std::optional<StartAddress> start_;
  std::string error_;
};

}  // namespace kup::image
