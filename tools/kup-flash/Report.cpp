/*
 * Turns the outcome of an update into one line of JSON appended to a report file, and a list of
 * serial ports into JSON or plain text. AppendUpdateRecord gathers the host and USB adapter
 * through PlaceOf, has UpdateRecordLine build the line from them, and appends it. The building
 * step takes the place as an argument, so it asks the system nothing itself. Texts that may be
 * absent go through OrNull, which keeps their keys in the record with null as the value.
 */
#include "Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Cancel.h"
#include "JsonLine.h"
#include "platform/AppendLine.h"
#include "platform/HostName.h"

namespace kup::flash {

// Fields in the order a reader of the file looks for them, not sorted.
using json = nlohmann::ordered_json;

namespace {

json OrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

json UsbJson(const platform::UsbAdapter& usb) {
  if (!usb.Known()) return nullptr;
  // Each inner pair starts with a string, which makes nlohmann read the whole list as an object
  // and not as an array.
  return {{"vendorId", usb.vendorId},
          {"productId", OrNull(usb.productId)},
          {"manufacturer", OrNull(usb.manufacturer)},
          {"product", OrNull(usb.product)},
          {"serial", OrNull(usb.serial)}};
}

// Lists the numbers of the set bits, lowest first: a mask of 0x0005 gives [0,2]. A mask of 0 gives
// an empty array, not null, because the value starts as json::array().
json ChipList(std::uint16_t mask) {
  json chips = json::array();
  for (int chip = 0; chip < 16; ++chip) {
    if ((mask >> chip) & 1) chips.push_back(chip);
  }
  return chips;
}

}  // namespace

// An outcome that names no device gets a default adapter, without a lookup.
UpdatePlace PlaceOf(const PortOutcome& outcome) {
  return {platform::HostName(),
          outcome.device.empty() ? platform::UsbAdapter{} : platform::UsbAdapterOf(outcome.device)};
}

std::string UtcTimestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor rounds towards the past, so the time of day below is never negative, even before 1970:
  // 1.5 ms before the epoch becomes -2 ms, then day -1 and 23:59:59.998. Truncation towards zero
  // would break this.
  const auto ms = floor<milliseconds>(time);
  const auto day = floor<days>(ms);
  const year_month_day date{day};
  const hh_mm_ss clock{ms - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return text;
}

std::string UpdateRecordLine(const PortOutcome& outcome, const FlashImage& image, const UpdatePlace& place) {
  // Seconds are kept to the millisecond: 12.34567 is scaled to 12345.67, rounded to 12346 and
  // written as 12.346. An image without a path is recorded as embedded, with a null path.
  json record = {
      {"start", UtcTimestamp(outcome.start)},
      {"seconds", std::round(outcome.seconds * 1000) / 1000},
      {"host", OrNull(place.host)},
      {"port", outcome.port},
      {"device", OrNull(outcome.device)},
      {"usb", UsbJson(place.usb)},
      {"image",
       {{"embedded", image.path.empty()},
        {"path", OrNull(image.path)},
        {"sha256", OrNull(image.sha256)},
        {"blockRecords", image.blockRecords},
        {"chipMask", image.chipMask}}},
      {"chipsErased", ChipList(outcome.chipsErased)},
      {"recordsAcknowledged", outcome.recordsAcknowledged},
      {"exitStatus", outcome.exitCode},
      {"result", ResultOf(outcome)},
      {"message", outcome.message},
  };
  // A run of 0 leaves the key out. As the object keeps the order of insertion, the key comes last
  // where it is present.
  if (outcome.run > 0) record["run"] = outcome.run;
  return JsonLine(record) + "\n";
}

// Clears failure first, so an empty failure afterwards means the line was written. The return
// value alone cannot tell this for a failed update, whose status is the same with or without its
// record.
int AppendUpdateRecord(const std::string& path, const PortOutcome& outcome, const FlashImage& image,
                       std::string& failure) {
  failure.clear();
  std::string error;
  if (platform::AppendLine(path, UpdateRecordLine(outcome, image, PlaceOf(outcome)), error, &CancelRequested()))
    return outcome.exitCode;
  failure = path + ": the report of " + outcome.port + " was not written: " + error;
  // A failed update keeps its own status; an update that succeeded unrecorded is told apart.
  return outcome.exitCode == Updated ? ReportFailed : outcome.exitCode;
}

namespace {

json MappingJson(const std::optional<platform::PortTarget>& mapping) {
  if (!mapping) return nullptr;
  return {{"device", mapping->device},
          {"source", platform::PortSourceName(mapping->source)},
          {"from", OrNull(mapping->origin)}};
}

}  // namespace

// An empty list of ports gives an empty array, where PortListText gives a sentence instead.
std::string PortListJson(const std::vector<platform::SerialPortInfo>& ports) {
  json list = json::array();
  for (const auto& port : ports) {
    list.push_back({{"device", port.device},
                    {"comName", OrNull(port.comName)},
                    {"description", port.description},
                    {"usb", UsbJson(port.usb)},
                    {"mapping", MappingJson(port.mapping)},
                    {"console", OrNull(port.console)}});
  }
  return JsonLine(list) + "\n";
}

std::string PortListText(const std::vector<platform::SerialPortInfo>& ports) {
  if (ports.empty()) return "no serial devices found\n";
  // The names' column as wide as COM1 to COM9 need, wider where COM10 to COM256 are listed.
  int nameWidth = 5;
  // COM10 widens the column to 6 and COM256 to 7; the one extra column keeps a gap beyond the
  // longest name.
  for (const auto& port : ports) nameWidth = std::max(nameWidth, static_cast<int>(port.comName.size()) + 1);
  std::string text;
  for (const auto& port : ports) {
    char line[512];
    // snprintf cuts a row at 511 characters. The mapping and console notes are added to the string
    // afterwards, so a long description cannot push them out.
    std::snprintf(line, sizeof line, "%-*s %-20s %s", nameWidth, port.comName.empty() ? "-" : port.comName.c_str(),
                  port.device.c_str(), port.description.c_str());
    text += line;
    if (port.mapping) {
      const platform::PortTarget& mapping = *port.mapping;
      text += "  [" + port.comName + "=" + mapping.device;
      switch (mapping.source) {
        case platform::PortSource::Environment:
          text += " from the environment, " + mapping.origin;
          break;
        case platform::PortSource::UserFile:
          text += " from the user file " + mapping.origin;
          break;
        case platform::PortSource::SystemFile:
          text += " from the system file " + mapping.origin;
          break;
        case platform::PortSource::Default:
          text += " by default";
          break;
        // These two sources add no words, so the note closes right after the device. Without a
        // default case, a compiler can warn when a new source is not handled here.
        case platform::PortSource::Path:
        case platform::PortSource::System:
          break;
      }
      text += "]";
    }
    // Said, so that nobody wonders why COM1 of a server is refused.
    if (!port.console.empty()) text += "  [" + port.console + ": never used as a port]";
    text += "\n";
  }
  return text;
}

}  // namespace kup::flash
