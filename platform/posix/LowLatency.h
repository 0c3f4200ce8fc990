#pragma once
// A USB adapter as fast as its line. An FTDI chip holds received bytes until its latency
// timer runs out (16 ms unless asked otherwise) and the loader answers each record with one
// byte, so every record would wait for the timer. While the port is open its driver is asked
// for low latency (ftdi_sio makes that a 1 ms timer); the close gives the setting back as the
// open found it. A tty without the setting (a pty) is left alone, without a word: it is
// no failure. The OS leaf supplies it (linux/LowLatency.cpp).
#include "platform/posix/TtyCalls.h"

namespace kup::platform::posix {

// Asks the driver of fd for low latency. True when this turned it on, which the close then
// undoes; false, with nothing to undo, when the tty has no such setting, its driver refused,
// or it was on already.
bool AskLowLatency(TtyCalls& calls, int fd);

// Gives back what AskLowLatency turned on (turnedOn: its result). A line that is gone
// (the adapter unplugged) keeps nothing to give back, so a failure here is not reported.
void GiveLowLatencyBack(TtyCalls& calls, int fd, bool turnedOn);

}  // namespace kup::platform::posix
