#pragma once
// What kup-flash writes for scripts: a JSON line per port and update (--report), and the
// port list as JSON (--list-ports --json).
#include <chrono>
#include <string>
#include <vector>

#include "FlashImage.h"
#include "PortUpdate.h"
#include "platform/SerialPorts.h"

namespace kup::flash {

// Where an update was made, beyond what its outcome says.
struct UpdatePlace {
  std::string host;
  platform::UsbAdapter usb;  // of the outcome's device, where known
};

// This computer and the adapter behind the outcome's device.
UpdatePlace PlaceOf(const PortOutcome& outcome);

// "2026-12-16T16:15:56.123Z": UTC, to the millisecond.
std::string UtcTimestamp(std::chrono::system_clock::time_point time);

// One JSON object on one line, its end included: start, seconds, host, port, device, usb,
// image, chipsErased, recordsAcknowledged, exitStatus, result, message. Built only from what
// is named here: nothing of the loader's settings can reach it.
std::string UpdateRecordLine(const PortOutcome& outcome, const FlashImage& image, const UpdatePlace& place);

// Appends the outcome's record to the file at path and gives the status kup-flash ends with:
// the outcome's own, or ReportFailed when an update that succeeded could not be recorded.
// failure is empty, or says which record was not written, with the file and the system's
// text. The process's cancel ends any wait for the file.
int AppendUpdateRecord(const std::string& path, const PortOutcome& outcome, const FlashImage& image,
                       std::string& failure);

// A JSON array, one object per port: device, comName (null for none), description, usb.
std::string PortListJson(const std::vector<platform::SerialPortInfo>& ports);
// --list-ports: a line a port, its COMn name, device and description, and for a COMn what it
// stands for and from where ("[COM1=/dev/serial/by-id/... from the user file ...]").
std::string PortListText(const std::vector<platform::SerialPortInfo>& ports);

}  // namespace kup::flash
