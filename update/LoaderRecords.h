#pragma once
// The loader's record texts: ':' LL AAAA TT data CC, two upper-case hex digits a byte,
// no blank and no line end.
#include <cstdint>
#include <string>
#include <string_view>

#include "update/FirmwareImage.h"

namespace kup::update {

inline constexpr std::string_view EndRecord = ":000000FF01";

inline constexpr std::size_t SecurityRecordLength = 35;
inline constexpr std::size_t EraseRecordLength = 59;
inline constexpr std::size_t DataRecordLength = 139;
inline constexpr std::size_t EndRecordLength = 11;

// The security record, built once from the loader settings; its checksum is part of the text.
std::string_view SecurityRecord();

// The erase record for flash chip n (1..7): type 0xB0 + n and the settings' erase payload.
std::string EraseRecord(int chip);

// Builds the data record of one block record into text (replacing its content, no other
// allocation once text has the capacity) and returns the 8-bit sum of 0x40, the three head
// bytes and the 65 bytes of the block record: the record is fit to send only when it is 0.
std::uint8_t BuildDataRecord(const BlockRecord& block, std::string& text);

}  // namespace kup::update
