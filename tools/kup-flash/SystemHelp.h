#pragma once
// The lines of kup-flash's help that differ by system, each system's in a file of its own
// (SystemHelpLinux.cpp, SystemHelpWin32.cpp): Windows has no device paths, port map files,
// hang-up signal or `| head`, and Linux no Ctrl-Break.
namespace kup::flash::help {

extern const char PortLines[];       // after --port's lines: what COMn stands for
extern const char MapPortUsage[];    // the lines of --map-port
extern const char UnmapPortUsage[];  // the lines of --unmap-port
extern const char CancelLines[];     // the exit status of a cancel, and what does not cancel
extern const char SchemaLines[];     // after --report's lines: where the schema of a line is
extern const char SimulateLines[];   // after --simulate's lines: where it runs
extern const char MapUsageError[];   // exit status 2's words on --map-port's DEVICE

}  // namespace kup::flash::help
