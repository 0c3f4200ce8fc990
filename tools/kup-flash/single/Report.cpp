#include "Report.h"

#include <cmath>
#include <cstdio>

#include <optional>

#include "JsonLine.h"
#include "UsbJson.h"
#include "platform/HostName.h"
#include "record/LineKinds.h"

namespace kup::flash {

namespace {

json ChipList(std::uint16_t mask) {
  json chips = json::array();
  for (int chip = 0; chip < 16; ++chip) {
    if ((mask >> chip) & 1) chips.push_back(chip);
  }
  return chips;
}

}  // namespace

UpdatePlace PlaceOf(const PortOutcome& outcome, const std::string& station) {
  return {platform::HostName(),
          outcome.device.empty() ? platform::UsbAdapter{} : platform::UsbAdapterOf(outcome.device),
          StationName(station)};
}

std::string UtcTimestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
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
  const std::optional<std::string> reason = outcome.exitCode == Updated ? std::nullopt : ReasonName(outcome.reason);
  json record = {
      {"schema", UpdateLineSchema},
      {"program", ProgramJson()},
      {"station", OrNull(place.station)},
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
      {"reason", reason ? json(*reason) : json(nullptr)},
      {"systemError", OrNull(outcome.systemError)},
      {"message", outcome.message},
  };
  if (outcome.run > 0) record["run"] = outcome.run;
  return JsonLine(record) + "\n";
}

int StatusWithRecord(const PortOutcome& outcome, const std::string& failure) {
  // A failed update keeps its own status; an update that succeeded unrecorded is told apart.
  return !failure.empty() && outcome.exitCode == Updated ? ReportFailed : outcome.exitCode;
}

std::string RecordName(const PortOutcome& outcome) { return "the report of " + outcome.port; }

}  // namespace kup::flash
