#pragma once
// The device's resident loader: it reads the host's records, checks each as strictly as the
// device does, programs the flash and answers every record with one byte.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/kup-sim/Flash.h"
#include "tools/kup-sim/RecordReader.h"

namespace kup::sim {

inline constexpr std::uint8_t Ack = 0x59;
inline constexpr std::uint8_t Nak = 0x4E;

// The values the loader shares with the updater.
struct LoaderKeys {
  std::string securityRecord;              // the whole record text, checksum included
  std::vector<std::uint8_t> erasePayload;  // 24 bytes
};

enum class RecordKind { Unknown, Security, Erase, Data, End };
const char* KindName(RecordKind kind);

struct Reply {
  std::uint8_t byte = Nak;
  int record = 0;  // its number in this run, from 1; 0 for a stray byte between records
  RecordKind kind = RecordKind::Unknown;
  int chip = 0;        // of an erase record
  int block = -1;      // of a data record
  std::string reason;  // why it was refused; empty when accepted
};

struct RunCounts {
  int records = 0;                // records received, refused ones included
  std::array<int, 5> accepted{};  // by RecordKind
  std::vector<int> chipsErased;   // in the order erased
  int naks = 0;
  bool endReceived = false;

  int Accepted() const;
};

class Loader {
 public:
  Loader(LoaderKeys keys, Flash& flash);

  // Record `number` of every run is answered with a NAK, whatever it holds (a test fault).
  void RefuseRecord(int number) { forcedRefusals_.insert(number); }
  // From the next record on, none is refused on purpose any more.
  void ForgetRefusals() { forcedRefusals_.clear(); }

  // Power-up: locked again, no record begun, nothing counted. The flash keeps its content.
  void StartRun();

  // One byte from the host; the answer once a record is complete or refused.
  std::optional<Reply> Feed(std::uint8_t byte);

  const RunCounts& Counts() const { return counts_; }
  bool InRecord() const { return reader_.InRecord(); }
  const Flash& Memory() const { return flash_; }

 private:
  Reply Check(const Record& record);
  void CheckSecurity(const Record& record, Reply& reply);
  void CheckErase(const Record& record, Reply& reply);
  void CheckData(const Record& record, Reply& reply);
  void CheckEnd(const Record& record, Reply& reply);
  void Count(const Reply& reply);

  LoaderKeys keys_;
  Flash& flash_;
  RecordReader reader_;
  std::set<int> forcedRefusals_;
  bool unlocked_ = false;
  RunCounts counts_;
};

}  // namespace kup::sim
