#pragma once
// One update run: open the port, detect the device under break, unlock, erase, program
// every block of the image and close, with the clean-up however the run ends.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "serial/SerialTypes.h"
#include "update/FirmwareImage.h"
#include "update/UpdateHost.h"

namespace kup::serial {
class TSerial;
}

namespace kup::update {

inline constexpr std::uint8_t PowerUpByte = 0x20;
inline constexpr std::uint8_t IdentificationByte = 0x51;
inline constexpr std::uint8_t Acknowledge = 0x59;

// How a run that raised nothing ended. A missing or wrong answer raises ESerialException,
// a cancel platform::EAbort, each after the clean-up.
enum class RunResult { Success, PortNotOpened, ChecksumError };

class UpdateRun {
 public:
  UpdateRun(UpdateHost& host, serial::TSerial& serial, std::span<const std::uint8_t> image = FirmwareImage());

  // port: 1 for "COM 1", 2 for "COM 2" (any sPorts value).
  RunResult Run(serial::sPorts port);

  // Waits for one expected byte: at most count bytes received, timeoutMs on the tick clock.
  std::uint8_t WaitReply(std::uint8_t expected, std::int32_t timeoutMs, std::int32_t count);

  // The chip mask of the latest run: the image's, widened by 0xF0 for CBMemClear.
  std::uint16_t ChipMask() const { return chipMask_; }
  // What the device confirmed in the latest run: the chips whose erase it acknowledged and
  // the block records it acknowledged. A record of the run must claim no more than this.
  std::uint16_t ChipsErased() const { return chipsErased_; }
  int RecordsAcknowledged() const { return recordsAcknowledged_; }

 private:
  RunResult Dialogue();
  // Sends one record; a record that did not go out whole ends the run as unanswered.
  void Send(std::string_view record);
  void AddLog(const std::string& line);

  UpdateHost& host_;
  serial::TSerial& serial_;
  std::span<const std::uint8_t> image_;
  std::uint16_t chipMask_ = 0;
  std::uint16_t chipsErased_ = 0;
  int recordsAcknowledged_ = 0;
};

}  // namespace kup::update
