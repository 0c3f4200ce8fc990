#include "update/LoaderLine.h"

namespace kup::update {

void PrepareLoaderLine(TSerial& serial) {
  serial.SetBaudrate(9600);
  serial.SetParity(paNone);
  serial.SetDataBits(d8bit);
  serial.SetStopBits(st2bit);
  serial.SetFlowMode(fcNone);
  serial.SetCheckParity(false);
}

}  // namespace kup::update
