// Who reads the received bytes over a pty: the application in rxNormal mode, told once per
// pass; the event thread in rxMessage mode, only while OnMessage is assigned.
#include <gmock/gmock.h>

#include "PtySerial.h"

namespace kup::test {

using namespace ::kup::serial;
namespace {

using ::testing::ElementsAre;

class PtyEventReception : public PtySerial {
 protected:
  std::string ReadAll(TSerial& serial) {
    std::string got;
    std::uint8_t byte = 0;
    while (serial.ReadByte(byte) == 1) got.push_back(static_cast<char>(byte));
    return got;
  }
};

TEST_F(PtyEventReception, RxNormalRaisesOneRxDataPerPassHoweverManyBytesCame) {
  TSerial serial(observed);
  std::vector<int> waitingAtEachCall;
  serial.OnRxData = [&](TSerial* sender) { waitingAtEachCall.push_back(sender->RxWaiting()); };
  // Hold the thread before its first wait so that all five bytes are queued when it begins.
  observed.HoldWaits(true);
  Open(serial);
  pty.Send("hello");
  ASSERT_TRUE(ProcessUntil([&] { return serial.RxWaiting() == 5; }));
  observed.HoldWaits(false);
  ASSERT_TRUE(ProcessUntil([&] { return waitingAtEachCall.size() == 1 && observed.InWait(); }));
  EXPECT_THAT(waitingAtEachCall, ElementsAre(5));

  // The handler left them queued; the next arrival is a pass and a call of its own.
  pty.Send("ab");
  ASSERT_TRUE(ProcessUntil([&] { return waitingAtEachCall.size() == 2 && observed.InWait(); }));
  EXPECT_EQ(ReadAll(serial), "helloab");
  EXPECT_EQ(static_cast<int>(waitingAtEachCall.size()), observed.RxCharWaits());
}

TEST_F(PtyEventReception, RxMessageLeavesTheBytesToReadByteUntilOnMessageIsAssigned) {
  TSerial serial(observed);
  serial.SetRxEventMode(rxMessage);
  Open(serial);
  pty.Send(
      "\x02"
      "A\x03");
  ASSERT_TRUE(
      ProcessUntil([&] { return observed.RxCharWaits() >= 1 && observed.InWait() && serial.RxWaiting() == 3; }));
  EXPECT_EQ(observed.BytesRead(), 0u);  // the thread read nothing
  EXPECT_EQ(ReadAll(serial),
            "\x02"
            "A\x03");

  std::vector<std::string> delivered;
  serial.OnMessage = [&](TSerial*, std::string text) { delivered.push_back(text); };
  sent = observed.BytesRead();
  ASSERT_TRUE(
      SendAndSettle("\x02"
                    "B\x03"));
  EXPECT_THAT(delivered, ElementsAre("\x02"
                                     "B\x03"));
  std::uint8_t byte = 0x55;
  EXPECT_EQ(serial.ReadByte(byte), 0);  // the thread took every byte
  EXPECT_EQ(byte, 0x55);
}

TEST_F(PtyEventReception, WritesOfTheMainThreadAndReadsOfTheThreadShareTheTransferRecord) {
  TSerial serial(observed);
  serial.SetRxEventMode(rxMessage);
  std::vector<std::string> delivered;
  int txEmpty = 0;
  serial.OnMessage = [&](TSerial* sender, std::string text) {
    delivered.push_back(text);
    sender->SendString("ack");  // a write from inside the thread's call
  };
  serial.OnTxEmpty = [&](TSerial*) { ++txEmpty; };
  Open(serial);
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    const std::string text = "\x02" + std::to_string(i) + "\x03";
    pty.Send(text);
    sent += text.size();
    serial.SendString("cmd" + std::to_string(i));
    expected += "cmd" + std::to_string(i);
  }
  ASSERT_TRUE(ProcessUntil([&] { return observed.SettledAfter(sent) && delivered.size() == 50; }));
  for (int i = 0; i < 50; ++i) expected += "ack";
  EXPECT_EQ(pty.Receive(expected.size()), expected);
  EXPECT_EQ(delivered.front(),
            "\x02"
            "0\x03");
  EXPECT_EQ(delivered.back(),
            "\x02"
            "49\x03");
  EXPECT_GT(txEmpty, 0);
  EXPECT_EQ(serial.ErrorCode(), 0);
}

}  // namespace
}  // namespace kup::test
