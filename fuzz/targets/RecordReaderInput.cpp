#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzTargets.h"
#include "tools/kup-sim/Flash.h"
#include "tools/kup-sim/Loader.h"
#include "tools/kup-sim/RecordReader.h"
#include "tools/kup-sim/SettingsKeys.h"

namespace kup::fuzz {
namespace {

int Digit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// What a record must be when the reader calls it complete, read again from its text alone.
void CheckRecord(const sim::Record& record) {
  const std::string_view text = record.text;
  Check(!text.empty() && text[0] == ':', "a record begins with ':'");
  Check(text.size() == 11 + 2 * std::size_t{record.count}, "a record's length follows its byte count");
  unsigned sum = 0;
  std::uint8_t bytes[4 + 255 + 1];
  for (std::size_t i = 1; i < text.size(); i += 2) {
    Check(std::isxdigit(static_cast<unsigned char>(text[i])) &&
              std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
              !std::islower(static_cast<unsigned char>(text[i])) &&
              !std::islower(static_cast<unsigned char>(text[i + 1])),
          "a record holds upper-case hex digits only");
    bytes[i / 2] = static_cast<std::uint8_t>(Digit(text[i]) * 16 + Digit(text[i + 1]));
    sum += bytes[i / 2];
  }
  Check(sum % 256 == 0, "an accepted record's checksum is right");
  Check(bytes[0] == record.count && ((bytes[1] << 8) | bytes[2]) == record.address && bytes[3] == record.type &&
            bytes[4 + record.count] == record.checksum,
        "the fields are those of the text");
  Check(record.data.size() == record.count, "the data are count bytes");
  for (std::size_t i = 0; i < record.data.size(); ++i)
    Check(record.data[i] == bytes[4 + i], "the data are the text's data bytes");
}

bool IsUpperHex(std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

using Found = std::pair<std::size_t, std::string>;  // the index of its last character, its text

// The records of a byte stream found by a scan over all of it: from a ':' as long as upper-case
// hex digits follow, until the length its byte count gives; kept when its checksum is right.
std::vector<Found> ScanRecords(Input bytes) {
  std::vector<Found> records;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes[at] != ':') {
      ++at;
      continue;
    }
    std::size_t next = at + 1;
    std::size_t length = 0;
    while (next < bytes.size() && IsUpperHex(bytes[next])) {
      ++next;
      if (next - at == 3) length = 11 + 2 * std::size_t(Digit(char(bytes[at + 1])) * 16 + Digit(char(bytes[at + 2])));
      if (length != 0 && next - at == length) break;
    }
    if (length != 0 && next - at == length) {
      unsigned sum = 0;
      for (std::size_t i = at + 1; i < next; i += 2)
        sum += unsigned(Digit(char(bytes[i])) * 16 + Digit(char(bytes[i + 1])));
      if (sum % 256 == 0)
        records.emplace_back(next - 1,
                             std::string(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(next)));
    }
    // A character that is no upper-case hex digit ends the record refused; a ':' begins the next.
    at = next;
  }
  return records;
}

}  // namespace

void RecordReaderInput(Input input) {
  // The reader with every byte count allowed: the longest records it can be asked to hold.
  sim::RecordReader reader;
  std::vector<Found> records;
  for (std::size_t i = 0; i < input.size(); ++i) {
    switch (reader.Feed(input[i])) {
      case sim::RecordReader::Result::Record:
        CheckRecord(reader.Last());
        records.emplace_back(i, std::string(reader.Last().text));
        Check(!reader.InRecord(), "a complete record leaves the reader between records");
        break;
      case sim::RecordReader::Result::Refused:
      case sim::RecordReader::Result::Stray:
        Check(!reader.Reason().empty(), "a refusal says why");
        break;
      case sim::RecordReader::Result::Pending:
        break;
    }
  }
  Check(records == ScanRecords(input), "the records taken are those the bytes hold");

  // The loader, as the device is: every record answered once, with 0x59 or 0x4E.
  sim::Flash flash;
  sim::Loader loader(sim::SettingsKeys(), flash);
  loader.StartRun();
  int numbered = 0;
  int answered = 0;
  for (std::uint8_t byte : input) {
    const auto reply = loader.Feed(byte);
    if (!reply) continue;
    ++answered;
    Check(reply->byte == sim::Ack || reply->byte == sim::Nak, "the loader answers 0x59 or 0x4E");
    Check((reply->byte == sim::Ack) == reply->reason.empty(), "a refusal, and only a refusal, says why");
    Check(reply->byte != sim::Ack || reply->kind != sim::RecordKind::Unknown, "only a known record is accepted");
    if (reply->record != 0) Check(reply->record == ++numbered, "records are numbered one by one from 1");
  }
  Check(loader.Counts().records == numbered, "every record counted was answered");
  Check(loader.Counts().Accepted() + loader.Counts().naks == answered, "every answer is counted once");
}

}  // namespace kup::fuzz
