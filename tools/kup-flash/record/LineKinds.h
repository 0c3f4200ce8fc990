#pragma once
// What every line of the report begins with: the version of its layout (a new layout is a new
// number, so that a reader can tell), the program that wrote it and the station.
#include <nlohmann/json.hpp>
#include <string>

namespace kup::flash {

// The layouts of resources/report-line.schema.json.
inline constexpr const char* UpdateLineSchema = "kup-flash/update/2";
inline constexpr const char* SummaryLineSchema = "kup-flash/summary/1";

// {"name": "kup-flash", "version": "..."}.
nlohmann::ordered_json ProgramJson();

// The station's name: the one given (--station-name), else this computer's; empty when
// neither is known.
std::string StationName(const std::string& given);

}  // namespace kup::flash
