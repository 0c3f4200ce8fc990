#include "SystemHelp.h"

namespace kup::flash::help {

const char PortLines[] = "                    COMn is the port Windows knows by that name.\n";

const char MapPortUsage[] =
    "  --map-port COMn DEVICE\n"
    "                    Linux's: Windows names its COM ports itself (exit status 1)\n";

const char UnmapPortUsage[] =
    "  --unmap-port COMn\n"
    "                    Linux's, as --map-port\n";

const char CancelLines[] =
    "  130  cancelled by Ctrl-C or Ctrl-Break; break is cleared and the port closed\n"
    "       first (with several ports: on every one)\n";

}  // namespace kup::flash::help
