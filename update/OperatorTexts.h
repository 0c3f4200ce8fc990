#pragma once
// The texts of the update run, exactly as the operator sees them: the log's lines and the
// messages of a device that did not answer right. Every user of the run shows these.
#include <string>

namespace kup::update::text {

inline constexpr const char* ConnectDevice = "Connect Korvald to AC !";
inline constexpr const char* Detected = "KORVALD / BRANTEL detected";
inline constexpr const char* Accepted = "KORVALD / BRANTEL accepted security code";
// Two blanks after the dash; the chip number takes two places, so two blanks after the colon.
inline constexpr const char* EraseFormat = "Flash erase -  Chip: %2d";
inline constexpr const char* Running = "Update is running !!";
inline constexpr const char* Successful = "Update succesful !!";
inline constexpr const char* ChecksumError = "Checksum Error in internal data !";
inline constexpr const char* NoAnswer = "Hardware antwortet nicht !";
inline constexpr const char* WrongAnswer = "Hardware antwortet falsch !";

// EraseFormat filled with the flash chip's number (1 to 7).
std::string EraseLine(int chip);

}  // namespace kup::update::text
