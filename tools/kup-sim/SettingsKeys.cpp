/*
 * Builds the loader's keys by copying the security record and the erase payload from the updater's
 * settings.
 */
#include "tools/kup-sim/SettingsKeys.h"

#include "update/LoaderRecords.h"
#include "update/LoaderSettings.h"

namespace kup::sim {

LoaderKeys SettingsKeys() {
  LoaderKeys keys;
  keys.securityRecord = std::string(update::SecurityRecord());
  keys.erasePayload.assign(update::ErasePayload.begin(), update::ErasePayload.end());
  return keys;
}

}  // namespace kup::sim
