#pragma once
// The line the device's loader speaks: 9600 baud, 8 data bits, no parity, 2 stop bits, no
// flow control, no parity check. Whoever runs an update prepares its port with this.
#include "serial/TSerial.h"

namespace kup::update {

// Sets every line setting the loader depends on; the port, the queues and the event
// settings are left alone. An open port takes the settings as TSerial's setters say.
void PrepareLoaderLine(serial::TSerial& serial);

}  // namespace kup::update
