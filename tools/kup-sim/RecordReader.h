#pragma once
// Takes the host's bytes one at a time, as the loader's receive interrupt does, and cuts them
// into records. A record has no line end: the ':' and its byte count give its length. The
// reader holds at most one record's characters, whatever the host sends.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kup::sim {

inline constexpr std::size_t MaxRecordChars = 11 + 2 * 255;

struct Record {
  std::uint8_t count = 0;
  std::uint16_t address = 0;
  std::uint8_t type = 0;
  std::span<const std::uint8_t> data;  // count bytes, valid until the next Feed
  std::uint8_t checksum = 0;
  std::string_view text;  // the record as received, valid until the next Feed
};

class RecordReader {
 public:
  enum class Result {
    Pending,  // nothing complete yet (or a stray byte after the first one of its run)
    Record,   // a complete record with a correct checksum: Last()
    Refused,  // a record that cannot be right: Reason()
    Stray,    // the first byte of a run of bytes outside any record: Reason()
  };

  RecordReader();
  // Limits the byte counts a record may announce; any other is refused at once, so a host
  // never waits for the rest of a record the loader does not know.
  void AllowCounts(std::bitset<256> counts) { allowedCounts_ = counts; }

  Result Feed(std::uint8_t byte);
  // Forgets a record begun, as the device does when its power goes.
  void Reset();

  const Record& Last() const { return last_; }
  const std::string& Reason() const { return reason_; }
  bool InRecord() const { return state_ == State::InRecord; }

 private:
  enum class State { Idle, InRecord, Skipping };

  void Begin();
  Result Refuse(std::string reason);
  Result Complete();

  State state_ = State::Idle;
  std::bitset<256> allowedCounts_;
  std::array<char, MaxRecordChars> text_{};
  std::array<std::uint8_t, 4 + 255 + 1> bytes_{};
  std::size_t length_ = 0;    // characters of the current record, ':' included
  std::size_t expected_ = 0;  // its full length once the byte count is in; 0 before
  Record last_;
  std::string reason_;
};

// "'a' (61)", "carriage return (0D)", "byte 8F": a received byte as a person can read it.
std::string DescribeByte(std::uint8_t byte);

}  // namespace kup::sim
