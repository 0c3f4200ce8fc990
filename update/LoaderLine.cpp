/*
 * Passes each setting through the port's own setter, overwriting whatever the caller had set
 * before.
 */
#include "update/LoaderLine.h"

namespace kup::update {

void PrepareLoaderLine(serial::TSerial& serial) {
  serial.SetBaudrate(9600);
  serial.SetParity(serial::paNone);
  serial.SetDataBits(serial::d8bit);
  serial.SetStopBits(serial::st2bit);
  serial.SetFlowMode(serial::fcNone);
  serial.SetCheckParity(false);
}

}  // namespace kup::update
