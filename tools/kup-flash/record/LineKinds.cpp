/*
 * Gives the program and station values for report lines; the computer's name is asked for only
 * when none was given.
 */
#include "LineKinds.h"

#include "ProjectVersion.h"
#include "platform/HostName.h"

namespace kup::flash {

nlohmann::ordered_json ProgramJson() { return {{"name", "kup-flash"}, {"version", KUP_PROJECT_VERSION}}; }

std::string StationName(const std::string& given) { return given.empty() ? platform::HostName() : given; }

}  // namespace kup::flash
