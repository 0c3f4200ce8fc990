// Line settings: initial values, the device-control block and time-outs that an open
// applies, and which setters re-open the port.
#include <gmock/gmock.h>

#include "SerialFixture.h"
#include "update/LoaderLine.h"

namespace kup::test {

using namespace ::kup::serial;
namespace {

using ::testing::ElementsAre;

// Checks how the component's settings turn into calls and structures on the serial port. Tests set
// values, open with SetActive(true), and compare the calls, device-control block and time-outs
// that the fake recorded. On a closed port a setter only changes what the next open will apply; on
// an open one, several setters re-open the port, which gives the fake a new block to look at. Some
// checks read MainCalls instead of Calls, because the component's event thread adds its own waits
// to the record.
class SettingsTest : public SerialFixture {};

// Other tests build on these values: port 1, 9600 baud and no parity are the values that later
// cause no re-open, and the parity check being on explains flag words that end in 3.
TEST_F(SettingsTest, NewComponentHasItsInitialValuesAndTouchesNoPort) {
  TSerial serial(comm);
  EXPECT_EQ(serial.Port(), 1);
  EXPECT_EQ(serial.Baudrate(), 9600);
  EXPECT_EQ(serial.Parity(), paNone);
  EXPECT_EQ(serial.DataBits(), d7bit);
  EXPECT_EQ(serial.StopBits(), st1bit);
  EXPECT_EQ(serial.RxQueueSize(), 1024);
  EXPECT_EQ(serial.TxQueueSize(), 1024);
  EXPECT_EQ(serial.FlowMode(), fcNone);
  EXPECT_TRUE(serial.CheckParity());
  EXPECT_EQ(serial.RxEventMode(), rxNormal);
  EXPECT_EQ(serial.MessageStartChar(), '\x02');
  EXPECT_EQ(serial.MessageEndChar(), '\x03');
  EXPECT_EQ(serial.MessageAppendCount(), 0);
  EXPECT_EQ(serial.NotifyErrors(), neDialog);
  EXPECT_EQ(serial.ErrorCode(), 0);
  EXPECT_FALSE(serial.Active());
  EXPECT_EQ(serial.RxWaiting(), 0);
  EXPECT_EQ(serial.TxWaiting(), 0);
  // Only the event objects are made, one for transfers and one for a read left in progress:
  // auto-reset events, created signalled.
  EXPECT_THAT(comm.Calls(), ElementsAre("CreateEventA(0,1)", "CreateEventA(0,1)"));
}

// The loader line differs from the initial settings in three ways visible here: eight data bits
// instead of seven, two stop bits instead of one, and no parity check.
TEST_F(SettingsTest, OpenWithTheLoaderLineAppliesTheDeviceLine) {
  TSerial serial(comm);
  update::PrepareLoaderLine(serial);
  serial.SetActive(true);
  ASSERT_TRUE(serial.Active());
  // The handle is part of the recorded text, so it has to be fetched after the open and before the
  // expected calls are put together.
  const platform::Handle h = comm.LastHandle();
  const std::string hs = std::to_string(h);
  // The whole sequence is compared, so an extra, missing or reordered call fails. The mask 381 is
  // 0x17D: in Win32 terms the event bits up to 0x100 without EV_RXFLAG (0x02) and EV_ERR (0x80).
  EXPECT_THAT(comm.MainCalls(),
              ElementsAre("CreateEventA(0,1)", "CreateEventA(0,1)", "CreateFileA(COM1)",
                          "SetupComm(" + hs + ",1024,1024)", "SetCommState(" + hs + ")", "SetCommTimeouts(" + hs + ")",
                          "EscapeCommFunction(" + hs + ",5)",  // DTR first
                          "EscapeCommFunction(" + hs + ",3)",  // then RTS
                          "SetCommMask(" + hs + ",381)"));
  const platform::Dcb dcb = comm.LastDcb();
  EXPECT_EQ(dcb.DCBlength, 28u);
  EXPECT_EQ(dcb.BaudRate, 9600u);
  // Only the binary bit, which Win32 requires. The parity check would add 0x0002.
  EXPECT_EQ(dcb.Flags, 0x0001u);
  EXPECT_EQ(dcb.XonLim, 341);
  EXPECT_EQ(dcb.XoffLim, 341);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, 0);
  // The code for two stop bits, not a count: one stop bit is 0, and 1 stands for one and a half.
  EXPECT_EQ(dcb.StopBits, 2);
  EXPECT_EQ(dcb.XonChar, 17);
  EXPECT_EQ(dcb.XoffChar, 19);
  EXPECT_EQ(dcb.ErrorChar, 63);
  EXPECT_EQ(dcb.EofChar, 0);
  EXPECT_EQ(dcb.EvtChar, 0);
  const platform::CommTimeouts t = comm.LastTimeouts();
  // The largest interval together with two zero totals makes a Win32 read return at once with
  // whatever has arrived, even if that is nothing.
  EXPECT_EQ(t.ReadIntervalTimeout, 0xFFFFFFFFu);
  EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
  // Zero for both write values means the driver sets no time limit on a write. An open with flow
  // control sets one.
  EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(t.WriteTotalTimeoutConstant, 0u);
}

struct FlagCase {
  eFlowControl flow;
  bool checkParity;
  std::uint32_t flags;
};

// SerialFixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FlagWordTest : public SerialFixture, public ::testing::WithParamInterface<FlagCase> {};

// The word is a sum of bits: 0x0001 in every row, 0x0002 for the parity check, and the flow mode's
// own bits. RTS/CTS adds 0x2004, DTR/DSR 0x0028 and XON/XOFF 0x0300, so RTS/CTS with the check is
// 0x0001 + 0x0002 + 0x2004 = 0x2007.
TEST_P(FlagWordTest, FlowModeAndParityCheckGiveTheFlagWord) {
  TSerial serial(comm);
  serial.SetFlowMode(GetParam().flow);
  serial.SetCheckParity(GetParam().checkParity);
  serial.SetActive(true);
  EXPECT_EQ(comm.LastDcb().Flags, GetParam().flags);
}

INSTANTIATE_TEST_SUITE_P(AllEight, FlagWordTest,
                         ::testing::Values(FlagCase{fcNone, false, 0x0001}, FlagCase{fcNone, true, 0x0003},
                                           FlagCase{fcRTS_CTS, false, 0x2005}, FlagCase{fcRTS_CTS, true, 0x2007},
                                           FlagCase{fcDTR_DSR, false, 0x0029}, FlagCase{fcDTR_DSR, true, 0x002B},
                                           FlagCase{fcXON_XOF, false, 0x0301}, FlagCase{fcXON_XOF, true, 0x0303}));

TEST_F(SettingsTest, XonAndXoffLimitsAreAThirdOfTheReceiveQueue) {
  // Whole-number division: 2 / 3 gives 0, 1024 / 3 gives 341, and the largest queue, 65535, gives
  // exactly 21845.
  const std::pair<std::uint16_t, std::uint16_t> cases[] = {{2, 0}, {1024, 341}, {65535, 21845}};
  for (auto [queue, limit] : cases) {
    TSerial serial(comm);
    serial.SetRxQueueSize(queue);
    serial.SetActive(true);
    EXPECT_EQ(comm.LastDcb().XonLim, limit) << queue;
    EXPECT_EQ(comm.LastDcb().XoffLim, limit) << queue;
  }
}

TEST_F(SettingsTest, ParityDataAndStopBitsMapOntoTheirCodes) {
  const std::tuple<eParity, std::uint8_t> parities[] = {
      {paNone, 0}, {PaOdd, 1}, {paEven, 2}, {paMark, 3}, {paSpace, 4}};
  TSerial serial(comm);
  serial.SetActive(true);
  // The port is open, so each changed parity re-opens it and produces a new block. The first row
  // equals the current value and reads the block of the first open.
  for (auto [parity, code] : parities) {
    serial.SetParity(parity);
    EXPECT_EQ(comm.LastDcb().Parity, code);
  }
  // Eight comes first because seven is the initial value, so both checks follow a real change. The
  // stop bits below are ordered likewise.
  serial.SetDataBits(d8bit);
  EXPECT_EQ(comm.LastDcb().ByteSize, 8);
  serial.SetDataBits(d7bit);
  EXPECT_EQ(comm.LastDcb().ByteSize, 7);
  serial.SetStopBits(st2bit);
  EXPECT_EQ(comm.LastDcb().StopBits, 2);
  serial.SetStopBits(st1bit);
  EXPECT_EQ(comm.LastDcb().StopBits, 0);
}

// The flow-controlled open sets a constant of 10000 ms, and switching flow control off does not
// set it back to the 0 that a component without flow control starts with. The flag word does
// return to 0x0003, so the block is built anew while the time-out is carried over.
TEST_F(SettingsTest, WriteTimeoutOfAFlowControlledOpenIsKept) {
  TSerial serial(comm);
  serial.SetFlowMode(fcXON_XOF);
  serial.SetActive(true);
  EXPECT_EQ(comm.LastTimeouts().WriteTotalTimeoutConstant, 10000u);
  serial.SetFlowMode(fcNone);  // re-opens
  EXPECT_EQ(comm.Count("CreateFileA"), 2);
  EXPECT_EQ(comm.LastDcb().Flags, 0x0003u);
  EXPECT_EQ(comm.LastTimeouts().WriteTotalTimeoutConstant, 10000u);
  EXPECT_EQ(comm.LastTimeouts().WriteTotalTimeoutMultiplier, 0u);
}

TEST_F(SettingsTest, SettersOnAClosedPortOnlyStore) {
  TSerial serial(comm);
  // Drops the two event creations of the constructor, so that an empty record afterwards means the
  // setters made no call.
  comm.ClearCalls();
  serial.SetPort(2);
  serial.SetBaudrate(19200);
  serial.SetParity(paEven);
  serial.SetDataBits(d8bit);
  serial.SetStopBits(st2bit);
  serial.SetFlowMode(fcRTS_CTS);
  serial.SetCheckParity(false);
  serial.SetRxQueueSize(4096);
  serial.SetTxQueueSize(512);
  EXPECT_TRUE(comm.Calls().empty());
  serial.SetActive(true);
  // The first recorded call is the open itself, already with the new port, and the queue sizes
  // follow it directly.
  EXPECT_EQ(comm.Calls().front(), "CreateFileA(COM2)");
  EXPECT_EQ(comm.Calls()[1], "SetupComm(" + std::to_string(comm.LastHandle()) + ",4096,512)");
  EXPECT_EQ(comm.LastDcb().BaudRate, 19200u);
  EXPECT_EQ(comm.LastDcb().Parity, 2);
  EXPECT_EQ(comm.LastDcb().Flags, 0x2005u);
}

TEST_F(SettingsTest, WhichSettersReopenAnOpenPort) {
  TSerial serial(comm);
  serial.SetActive(true);
  // Counts from construction, so the first open is already 1 and each re-open adds one.
  auto opens = [&] { return comm.Count("CreateFileA"); };
  serial.SetBaudrate(9600);  // the current rate
  serial.SetParity(paNone);
  serial.SetPort(1);
  EXPECT_EQ(opens(), 1);
  serial.SetBaudrate(115200);
  EXPECT_EQ(opens(), 2);
  EXPECT_EQ(comm.LastDcb().BaudRate, 115200u);
  serial.SetRxQueueSize(serial.RxQueueSize());  // queue sizes re-open without comparing
  EXPECT_EQ(opens(), 3);
  serial.SetTxQueueSize(serial.TxQueueSize());
  EXPECT_EQ(opens(), 4);
  // Message properties and the error mode are stored only.
  serial.SetRxEventMode(rxMessage);
  serial.SetMessageStartChar('<');
  serial.SetMessageEndChar('>');
  serial.SetMessageAppendCount(2);
  serial.SetNotifyErrors(neNone);
  EXPECT_EQ(opens(), 4);
  EXPECT_TRUE(serial.Active());
}

// A refused rate goes straight to a dialog, even in event mode. It counts as no error report: the
// handler is not called, the error code stays 0 and the old rate remains.
TEST_F(SettingsTest, AnInvalidRateIsRefusedWithoutAReport) {
  TSerial serial(comm);
  serial.SetNotifyErrors(neEvent);
  int raised = 0;
  serial.OnError = [&](TSerial*) { ++raised; };
  serial.SetActive(true);
  comm.ClearCalls();
  // Besides zero and a negative value, the list holds a near miss of a valid rate and one value on
  // either side of the accepted range.
  for (std::int32_t rate : {110, 0, -9600, 9601, 230400}) serial.SetBaudrate(rate);
  EXPECT_EQ(mainThread.dialogs, std::vector<std::string>(5, "Baudrate is not valid"));
  EXPECT_EQ(serial.Baudrate(), 9600);
  EXPECT_EQ(serial.ErrorCode(), 0);
  EXPECT_EQ(raised, 0);
  EXPECT_TRUE(comm.MainCalls().empty());  // not re-opened; the thread's own waits do not count
}

TEST_F(SettingsTest, EveryRateOfTheTableIsAccepted) {
  TSerial serial(comm);
  // 9600 comes last because it is the initial value: set first, it would pass even if the setter
  // did nothing.
  for (std::int32_t rate : {300, 600, 1200, 2400, 4800, 14400, 19200, 38400, 57600, 115200, 9600}) {
    serial.SetBaudrate(rate);
    EXPECT_EQ(serial.Baudrate(), rate);
  }
  EXPECT_TRUE(mainThread.dialogs.empty());
}

TEST_F(SettingsTest, PortNineOpensComNine) {
  TSerial serial(comm);
  serial.SetPort(9);
  serial.SetActive(true);
  // Count accepts the bare call name or, as here, the name with its arguments to pick out one
  // port.
  EXPECT_EQ(comm.Count("CreateFileA(COM9)"), 1);
}

}  // namespace
}  // namespace kup::test
