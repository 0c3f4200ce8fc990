/*
 * Defines the Windows wording of the same help texts, under the names SystemHelp.h declares, so
 * that a build takes either this file or the Linux one.
 */
#include "SystemHelp.h"

namespace kup::flash::help {

// The text holds percent signs, so it has to be printed as data: as a printf format, the %A of
// %APPDATA% would be read as a conversion.
const char PortLines[] =
    "                    COMn is the port named by %APPDATA%\\kup\\ports.conf, else by\n"
    "                    %PROGRAMDATA%\\kup\\ports.conf, else the port Windows knows by that\n"
    "                    name.\n";

// Backslashes are doubled for the compiler; the device form the user reads is \\.\COM7.
const char MapPortUsage[] =
    "  --map-port COMn DEVICE\n"
    "                    make COMn stand for DEVICE, a COM port Windows knows (COM7, or\n"
    "                    \\\\.\\COM7), in %APPDATA%\\kup\\ports.conf (before\n"
    "                    %PROGRAMDATA%\\kup\\ports.conf), keeping its other lines; kup.exe's\n"
    "                    COM 1 and COM 2 follow it\n";

const char UnmapPortUsage[] =
    "  --unmap-port COMn\n"
    "                    take COMn out of %APPDATA%\\kup\\ports.conf\n";

const char CancelLines[] =
    "  130  cancelled by Ctrl-C or Ctrl-Break; break is cleared and the port closed\n"
    "       first (with several ports: on every one)\n";

const char SchemaLines[] =
    "                    report-line.schema.json beside kup-flash.exe is the JSON Schema of\n"
    "                    a line.\n";

// kup-sim plays the device on a pseudo-terminal, which Windows has not.
const char SimulateLines[] = "                    (on Linux only: kup-sim, the simulated device, runs there)\n";

// Starts with a space to follow other words on the same line; the wrapped part is indented seven
// columns, as in CancelLines.
const char MapUsageError[] =
    " (with --map-port: also a DEVICE that is no COM port that Windows\n"
    "       knows)\n";

}  // namespace kup::flash::help
