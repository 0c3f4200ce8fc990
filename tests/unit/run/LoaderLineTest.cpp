// The loader's line: whatever a component held before, it ends up with the device's settings,
// and a closed port is not opened for it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FakeComm.h"
#include "FakeMainThread.h"
#include "serial/TSerial.h"
#include "update/LoaderLine.h"

namespace kup::test {

using namespace ::kup::serial;
namespace {

// Puts a TSerial into different starting states, runs PrepareLoaderLine on it and expects the same
// outcome each time: 9600 baud, no parity, eight data bits, two stop bits, no flow control. Each
// start pairs a name for the failure trace with a function that changes the component beforehand.
struct Start {
  const char* what;
  void (*change)(TSerial&);
};

TEST(LoaderLine, GivesEveryComponentTheDevicesLineAndOpensNothing) {
  const Start starts[] = {
      {"a new component", [](TSerial&) {}},
      {"every setting another value",
       [](TSerial& s) {
         s.SetBaudrate(19200);
         s.SetParity(paEven);
         s.SetDataBits(d7bit);
         s.SetStopBits(st1bit);
         s.SetFlowMode(fcRTS_CTS);
         s.SetCheckParity(true);
       }},
      {"the line settings half done",
       [](TSerial& s) {
         s.SetDataBits(d8bit);
         s.SetParity(paMark);
         s.SetBaudrate(115200);
       }},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.what);
    FakeMainThread mainThread;
    FakeComm comm;
    TSerial serial(comm);
    start.change(serial);
    // Drops whatever construction and the start's setters recorded, so the empty call list
    // expected below speaks for PrepareLoaderLine alone.
    comm.ClearCalls();
    update::PrepareLoaderLine(serial);
    EXPECT_EQ(serial.Baudrate(), 9600);
    EXPECT_EQ(serial.Parity(), paNone);
    EXPECT_EQ(serial.DataBits(), d8bit);
    EXPECT_EQ(serial.StopBits(), st2bit);
    EXPECT_EQ(serial.FlowMode(), fcNone);
    EXPECT_FALSE(serial.CheckParity());
    EXPECT_FALSE(serial.Active());
    // Stricter than a closed port: not a single recorded call may reach the line.
    EXPECT_THAT(comm.Calls(), ::testing::IsEmpty());
    EXPECT_THAT(mainThread.dialogs, ::testing::IsEmpty());
  }
}

}  // namespace
}  // namespace kup::test
