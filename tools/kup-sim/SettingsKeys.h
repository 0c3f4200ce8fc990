#pragma once
// The loader's keys as the build's loader settings give them: the same values the updater uses.
#include "tools/kup-sim/Loader.h"

namespace kup::sim {

LoaderKeys SettingsKeys();

}  // namespace kup::sim
