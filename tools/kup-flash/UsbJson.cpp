/*
 * Builds the JSON object for a USB adapter, writing null for empty texts so that their keys stay
 * in place.
 */
#include "UsbJson.h"

namespace kup::flash {

json OrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

json UsbJson(const platform::UsbAdapter& usb) {
  if (!usb.Known()) return nullptr;
  return {{"vendorId", usb.vendorId},
          {"productId", OrNull(usb.productId)},
          {"manufacturer", OrNull(usb.manufacturer)},
          {"product", OrNull(usb.product)},
          {"serial", OrNull(usb.serial)}};
}

}  // namespace kup::flash
