/*
 * Defines the Linux wording of the help texts that SystemHelp.h declares; the include is needed
 * because a const array has internal linkage unless an extern declaration comes first.
 */
#include "SystemHelp.h"

namespace kup::flash::help {

// The places are named in order of precedence. The last one counts from zero: COM1 stands for
// /dev/ttyS0.
const char PortLines[] =
    "                    COMn is the device named by KUP_COMn, else by the user's\n"
    "                    ~/.config/kup/ports.conf, else by /etc/kup/ports.conf, else\n"
    "                    /dev/ttyS(n-1); a device path such as /dev/ttyUSB0 names the\n"
    "                    device itself. The system's console is never used.\n";

const char MapPortUsage[] =
    "  --map-port COMn DEVICE\n"
    "                    make COMn stand for DEVICE, a character device (best a stable\n"
    "                    name from /dev/serial/by-id), in ~/.config/kup/ports.conf (before\n"
    "                    /etc/kup/ports.conf), keeping its other lines\n";

const char UnmapPortUsage[] =
    "  --unmap-port COMn\n"
    "                    take COMn out of ~/.config/kup/ports.conf\n";

// 130 is 128 + 2, the shell's status for SIGINT, and here it also covers SIGTERM and SIGHUP.
// SIGKILL is signal 9, hence 137.
const char CancelLines[] =
    "  130  cancelled by Ctrl-C, SIGTERM or a terminal that hung up (SIGHUP); break is\n"
    "       cleared and the port closed first (with several ports: on every one)\n"
    "A reader of the output that goes away (kup-flash | head) does not end the update.\n"
    "Any other status is not kup-flash's own: it was killed (128 + the signal, e.g. 137).\n";

const char SchemaLines[] = "                    /usr/share/kup/report-line.schema.json is the JSON Schema of a line.\n";

const char SimulateLines[] = "";

const char MapUsageError[] = " (with --map-port: also a DEVICE that is no character device)\n";

}  // namespace kup::flash::help
