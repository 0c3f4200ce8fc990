#pragma once
// The JSON pieces the report's line and the port list share: their fields in the order a
// reader looks for them, not sorted.
#include <nlohmann/json.hpp>
#include <string>

#include "platform/SerialPorts.h"

namespace kup::flash {

using json = nlohmann::ordered_json;

// The text, or null for none.
json OrNull(const std::string& text);

// vendorId, productId, manufacturer, product, serial; null for an adapter not known.
json UsbJson(const platform::UsbAdapter& usb);

}  // namespace kup::flash
