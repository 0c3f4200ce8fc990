#include "LineKinds.h"

#include "platform/HostName.h"

namespace kup::flash {

nlohmann::ordered_json ProgramJson() { return {{"name", "kup-flash"}, {"version", KUP_VERSION}}; }

std::string StationName(const std::string& given) { return given.empty() ? platform::HostName() : given; }

}  // namespace kup::flash
