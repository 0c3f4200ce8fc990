// The event thread across opens and closes over a pty: a re-open, the close handshake at its
// narrowest, a thousand cycles with bytes streaming, and destruction at every stage.
#include <poll.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <atomic>
#include <memory>
#include <thread>

#include "PtySerial.h"

namespace kup::test {

using namespace ::kup::serial;
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PtyEventLifecycle : public PtySerial {};

TEST_F(PtyEventLifecycle, ASecondOpenWaitsOnTheNewPortAtOnceAndCompletesAMessageBegunBeforeTheClose) {
  TSerial serial(observed);
  serial.SetRxEventMode(rxMessage);
  std::vector<std::string> delivered;
  serial.OnMessage = [&](TSerial*, std::string text) { delivered.push_back(text); };
  Open(serial);
  ASSERT_TRUE(
      SendAndSettle("\x02"
                    "AB"));
  serial.SetActive(false);
  EXPECT_FALSE(observed.InWait());

  const int waits = observed.WaitsEntered();
  const auto opening = ObservedComm::Clock::now();
  serial.SetActive(true);
  ASSERT_TRUE(serial.Active());
  ASSERT_TRUE(ProcessUntil([&] { return observed.WaitsEntered() == waits + 1 && observed.InWait(); }));
  EXPECT_LT(observed.LastWaitEntered() - opening, 100ms);

  ASSERT_TRUE(SendAndSettle("C\x03"));
  EXPECT_THAT(delivered, ElementsAre("\x02"
                                     "ABC\x03"));
  EXPECT_THAT(mainThread.dialogs, IsEmpty());
}

TEST_F(PtyEventLifecycle, ACloseWhileTheThreadWaitsEndsWithinOnePause) {
  TSerial serial(observed);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    Open(serial);
    const int pauses = observed.Pauses();
    serial.SetActive(false);
    EXPECT_LE(observed.Pauses() - pauses, 1);
    EXPECT_FALSE(observed.InWait());
  }
}

TEST_F(PtyEventLifecycle, ACloseThatClearsTheMaskJustBeforeTheThreadBeginsItsWaitEndsWithinOnePause) {
  TSerial serial(observed);
  Open(serial);
  // Let the thread pass its look at the open flag and stop it right before the system's wait.
  observed.HoldNextWaitUntilMaskCleared();
  const int waits = observed.WaitsEntered();
  pty.Send("x");
  ASSERT_TRUE(ProcessUntil([&] { return observed.WaitsEntered() == waits + 1; }));
  const int pauses = observed.Pauses();
  serial.SetActive(false);  // clears the mask, which lets the held wait go on to the system
  EXPECT_LE(observed.Pauses() - pauses, 1);
  EXPECT_FALSE(observed.InWait());
  mainThread.ProcessMessages();
  EXPECT_THAT(mainThread.dialogs, IsEmpty());
  EXPECT_EQ(serial.ErrorCode(), 0);
}

// Plays a device that never stops talking: framed messages with noise between them, written
// whether or not the port is open, while what the port sends is read and dropped.
class StreamingDevice {
 public:
  explicit StreamingDevice(int master) : master_(master), thread_([this] { Run(); }) {}
  ~StreamingDevice() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    std::string unit;
    for (int n = 0; !stop_; ++n) {
      unit =
          "\x02"
          "M" +
          std::to_string(n) +
          "\x03"
          "noise";
      std::size_t put = 0;
      while (put < unit.size() && !stop_) {
        const ssize_t w = write(master_, unit.data() + put, unit.size() - put);
        if (w > 0) {
          put += static_cast<std::size_t>(w);
        } else {
          std::this_thread::sleep_for(1ms);  // full, or no slave open just now
        }
        char sink[256];
        while (read(master_, sink, sizeof sink) > 0) {
        }
      }
      std::this_thread::sleep_for(100us);
    }
  }

  const int master_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(PtyEventLifecycle, AThousandOpensAndClosesWithBytesStreamingAndEveryHandlerAssigned) {
  // A close pauses only while the system holds the thread: on a loaded machine its poll on
  // the pty can wait some hundreds of ms for the kernel to pass the device's bytes on. A
  // hundred pauses of 20 ms stay well above that; a thread that nothing wakes waits it all out.
  observed.ShortenPauses(20);
  const int descriptors = OpenDescriptors();
  int calls = 0;
  int messages = 0;
  int rxData = 0;
  int txEmpty = 0;
  int errors = 0;
  std::vector<std::string> malformed;
  {
    TSerial serial(observed);
    serial.SetNotifyErrors(neEvent);
    serial.OnError = [&](TSerial*) { ++errors; };
    serial.OnMessage = [&](TSerial*, std::string text) {
      ++calls;
      ++messages;
      // Bytes lost while the port was closed may join two messages, never break the frame.
      if (text.size() < 2 || text.front() != '\x02' || text.back() != '\x03' ||
          text.find('\x02', 1) != std::string::npos) {
        malformed.push_back(text);
      }
    };
    serial.OnRxData = [&](TSerial* sender) {
      ++calls;
      ++rxData;
      std::uint8_t byte = 0;
      for (int i = 0; i < 64 && sender->ReadByte(byte) == 1; ++i) {
      }
    };
    serial.OnTxEmpty = [&](TSerial*) {
      ++calls;
      ++txEmpty;
    };
    serial.OnBreak = [&](TSerial*) { ++calls; };
    serial.OnRing = [&](TSerial*) { ++calls; };
    serial.OnSignalChange = [&](TSerial*, eModemInSignal, bool) { ++calls; };
    serial.OnWriteCompleted = [&] { ++calls; };
    serial.SetPort(PtyComNumber);
    serial.SetDataBits(d8bit);

    StreamingDevice device(pty.Master());
    for (int cycle = 0; cycle < 1000; ++cycle) {
      SCOPED_TRACE(cycle);
      serial.SetRxEventMode(cycle % 2 == 0 ? rxNormal : rxMessage);
      serial.SetActive(true);
      ASSERT_TRUE(serial.Active());
      if (cycle % 4 == 1) serial.SendString("ping");
      // Two cycles in three serve the thread until it has raised something; the third
      // closes at once, whatever the thread is doing.
      if (cycle % 3 != 0) {
        const int before = calls;
        ASSERT_TRUE(ProcessUntil([&] { return calls > before; }));
      }
      serial.SetActive(false);
      ASSERT_FALSE(serial.Active());
      ASSERT_LT(observed.MostPausesInAClose(), 100);  // no close ran out its wait
    }
  }
  mainThread.ProcessMessages();  // calls left behind by the component must do nothing now
  EXPECT_EQ(errors, 0);
  EXPECT_GT(messages, 0);
  EXPECT_GT(rxData, 0);
  EXPECT_GT(txEmpty, 0);
  EXPECT_THAT(malformed, IsEmpty());
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(PtyEventLifecycle, DestructionAtEveryStageLeavesThePortFreeAndNothingBehind) {
  const int descriptors = OpenDescriptors();
  struct Stage {
    const char* name;
    bool open;
    bool close;
    bool stream;
  };
  const Stage stages[] = {
      {"never opened", false, false, false},
      {"right after an open", true, false, false},
      {"right after a close", true, true, false},
      {"while messages arrive", true, false, true},
  };
  int delivered = 0;
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.name);
    auto serial = std::make_unique<TSerial>(observed);
    serial->SetPort(PtyComNumber);
    serial->SetRxEventMode(rxMessage);
    serial->OnMessage = [&](TSerial*, std::string) { ++delivered; };
    serial->OnTxEmpty = [&](TSerial*) {};
    if (stage.open) {
      serial->SetActive(true);
      ASSERT_TRUE(serial->Active());
    }
    if (stage.stream) {
      for (int i = 0; i < 20; ++i)
        pty.Send(
            "\x02"
            "M\x03");
      serial->SendString("ping");
    }
    if (stage.close) serial->SetActive(false);
    serial.reset();
    mainThread.ProcessMessages();
    EXPECT_EQ(OpenDescriptors(), descriptors);
  }
  // The port is free for the next component.
  TSerial next(observed);
  Open(next);
  EXPECT_THAT(mainThread.dialogs, IsEmpty());
}

}  // namespace
}  // namespace kup::test
