#pragma once
// The commands that update nothing and touch no port: --list-ports, --map-port, --unmap-port.
#include <cstdio>

#include "Options.h"

namespace kup::flash {

// Runs the action options name, its answer on out and its errors on err; the exit status.
int RunAdmin(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace kup::flash
