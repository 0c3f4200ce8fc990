#pragma once
// The record of an update for scripts: a JSON line per port and update (--report).
#include <chrono>
#include <string>

#include "FlashImage.h"
#include "Outcome.h"
#include "platform/SerialPorts.h"

namespace kup::flash {

// Where an update was made, beyond what its outcome says.
struct UpdatePlace {
  std::string host;
  platform::UsbAdapter usb;  // of the outcome's device, where known
  std::string station;       // --station-name, else the host; empty: unknown
};

// This computer, the adapter behind the outcome's device, and the station's name (StationName).
UpdatePlace PlaceOf(const PortOutcome& outcome, const std::string& station);

// "2026-12-16T16:15:56.123Z": UTC, to the millisecond.
std::string UtcTimestamp(std::chrono::system_clock::time_point time);

// One JSON object on one line, its end included, as resources/report-line.schema.json says:
// schema, program, station, start, seconds, host, port, device, usb, image, chipsErased,
// recordsAcknowledged, exitStatus, result, reason, systemError, message, and a station's run.
// Built only from what is named here: nothing of the loader's settings can reach it.
std::string UpdateRecordLine(const PortOutcome& outcome, const FlashImage& image, const UpdatePlace& place);

// The status kup-flash ends with for an outcome whose line failed as failure says (empty:
// written): the outcome's own, or ReportFailed for an update that succeeded unrecorded.
int StatusWithRecord(const PortOutcome& outcome, const std::string& failure);

// "the report of COM1": what a line not written is said to be.
std::string RecordName(const PortOutcome& outcome);

}  // namespace kup::flash
