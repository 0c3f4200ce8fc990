#include "update/UpdateRun.h"

#include <chrono>

#include "platform/Abort.h"
#include "serial/ESerialException.h"
#include "serial/TSerial.h"
#include "update/LoaderRecords.h"
#include "update/OperatorTexts.h"

namespace kup::update {

namespace {

constexpr std::uint16_t MemClearChips = 0xF0;
constexpr int FirstChip = 1;
constexpr int LastChip = 7;

// A pass that found no byte sleeps until a message may be pending (a received byte wakes
// it through the serial thread's call, a tick through the timer). This bound is the whole
// cost of a wake-up that does not come: on a line whose event waits keep failing the
// thread raises nothing, and each answer is then found by this bound alone. Short enough
// for that, long enough to keep an idle wait near 50 wake-ups a second.
constexpr auto IdleBound = std::chrono::milliseconds(20);

}  // namespace

UpdateRun::UpdateRun(UpdateHost& host, serial::TSerial& serial, std::span<const std::uint8_t> image)
    : host_(host), serial_(serial), image_(image) {}

void UpdateRun::AddLog(const std::string& line) { host_.AddLog(line); }

RunResult UpdateRun::Run(serial::sPorts port) {
  // A cancel asked for while no run was active belongs to no run: it must not end this one.
  host_.ClearCancel();
  chipMask_ = 0;
  chipsErased_ = 0;
  recordsAcknowledged_ = 0;
  auto cleanUp = [this] {
    serial_.SetBreak(false);
    serial_.SetActive(false);
    host_.PhaseChanged(RunPhase::Idle);
    host_.SetProgress(0);
    host_.ClearCancel();
  };
  RunResult result = RunResult::PortNotOpened;
  try {
    host_.ClearLog();
    serial_.SetPort(port);
    serial_.SetActive(true);
    if (serial_.Active()) {
      host_.PhaseChanged(RunPhase::AwaitingPowerUp);
      serial_.SetBreak(true);
      AddLog(text::ConnectDevice);
      WaitReply(PowerUpByte, 100000, 8);
      serial_.SetBreak(false);
      host_.PhaseChanged(RunPhase::Dialogue);
      WaitReply(IdentificationByte, 1000, 1);
      AddLog(text::Detected);
      result = Dialogue();
    }
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
  return result;
}

RunResult UpdateRun::Dialogue() {
  Send(SecurityRecord());
  WaitReply(Acknowledge, 1000, 1);
  AddLog(text::Accepted);

  chipMask_ = ImageChipMask(image_);
  if (host_.MemClear()) chipMask_ |= MemClearChips;
  for (int chip = FirstChip; chip <= LastChip; ++chip) {
    if (!((chipMask_ >> chip) & 1)) continue;
    AddLog(text::EraseLine(chip));
    Send(EraseRecord(chip));
    WaitReply(Acknowledge, 2000, 1);
    chipsErased_ |= static_cast<std::uint16_t>(1u << chip);
  }

  AddLog(text::Running);
  std::string record;
  record.reserve(DataRecordLength);
  ImageWalk walk(image_);
  BlockRecord block;
  while (walk.Next(block)) {
    if (BuildDataRecord(block, record) != 0) {
      AddLog(text::ChecksumError);
      return RunResult::ChecksumError;
    }
    Send(record);
    WaitReply(Acknowledge, 1000, 1);
    ++recordsAcknowledged_;
    host_.SetProgress(host_.Progress() + 1);
  }
  if (walk.Truncated()) {
    // A table that ends without its terminator is damaged data too: no end record then.
    AddLog(text::ChecksumError);
    return RunResult::ChecksumError;
  }

  Send(EndRecord);
  WaitReply(Acknowledge, 1000, 1);
  AddLog(text::Successful);
  return RunResult::Success;
}

void UpdateRun::Send(std::string_view record) {
  serial_.SendString(record);
  // The component has reported why; a byte that comes now would be no answer to this record
  // (a device that stopped reading may still send, or one answer may still be queued), and
  // the device must never be told the end of a programming it did not receive whole.
  if (serial_.WriteFailed()) throw serial::ESerialException(text::NoAnswer);
}

std::uint8_t UpdateRun::WaitReply(std::uint8_t expected, std::int32_t timeoutMs, std::int32_t count) {
  const std::uint32_t startTicks = static_cast<std::uint32_t>(host_.Ticks());
  // Elapsed ticks, not StartTicks + TimeoutMs: a wait across the counter's wrap still ends
  // on time.
  auto elapsed = [&] { return static_cast<std::uint32_t>(host_.Ticks()) - startTicks; };
  const std::uint32_t timeout = timeoutMs > 0 ? static_cast<std::uint32_t>(timeoutMs) : 0;
  while (elapsed() < timeout) {
    host_.ProcessMessages();
    if (host_.Cancelled()) throw platform::EAbort();
    std::uint8_t byte = 0;
    if (serial_.ReadByte(byte) == 1) {
      --count;
      if (byte == expected) return byte;
      if (count <= 0) throw serial::ESerialException(text::WrongAnswer);
    } else if (serial_.ReadFailed()) {
      // The line is gone (the component reported it once): polling it for the rest of the
      // time-out would change nothing.
      break;
    } else if (!serial_.ReadWaited()) {
      // Waiting before the second processing keeps a wake-up that arrived since the read.
      // A read that waited for a byte itself has had the pause already.
      host_.WaitForMessages(IdleBound);
    }
    host_.ProcessMessages();
  }
  throw serial::ESerialException(text::NoAnswer);
}

}  // namespace kup::update
