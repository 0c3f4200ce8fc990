// The component and the Linux backend on the kernel's own serial drivers, run inside the
// test machine: the 8250 driver of a 16550 switched to loopback, and ftdi_sio of an FTDI USB
// adapter. KUP_VM_UART and KUP_VM_FTDI name the two ports; nothing is plugged into either.
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FakeMainThread.h"
#include "ForwardingComm.h"
#include "platform/Comm.h"
#include "serial/TSerial.h"

namespace kup::test {
namespace {

using namespace std::chrono_literals;
using namespace ::kup::serial;
namespace fs = std::filesystem;

std::string PortFrom(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr ? value : "";
}

// TIOCM_LOOP of the kernel's <asm-generic/termios.h>, which the C library's headers leave out.
constexpr int LoopBit = 0x8000;

// The component reaches its port as COM7, which KUP_COM7 leads to the device.
constexpr int ComNumber = 7;

class ComAlias {
 public:
  explicit ComAlias(const std::string& device) { setenv("KUP_COM7", device.c_str(), 1); }
  ~ComAlias() { unsetenv("KUP_COM7"); }
  ComAlias(const ComAlias&) = delete;
  ComAlias& operator=(const ComAlias&) = delete;
};

// The modem status the component read, each time it asked.
class StatusWatch : public ForwardingComm {
 public:
  StatusWatch() : ForwardingComm(platform::SystemComm()) {}
  bool GetCommModemStatus(platform::Handle h, std::uint32_t& status) override {
    const bool ok = ForwardingComm::GetCommModemStatus(h, status);
    std::lock_guard lock(mutex_);
    (ok ? read_ : failed_).push_back(status);
    return ok;
  }
  std::vector<std::uint32_t> Read() const {
    std::lock_guard lock(mutex_);
    return read_;
  }
  std::size_t Failed() const {
    std::lock_guard lock(mutex_);
    return failed_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint32_t> read_;
  std::vector<std::uint32_t> failed_;
};

// A descriptor of the bench's own on the port, beside the component's: the port stays set up
// between the two, and the bench switches the loopback and reads the counters through it.
class BenchHold {
 public:
  explicit BenchHold(const std::string& device) : fd_(open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
  ~BenchHold() {
    if (fd_ >= 0) close(fd_);
  }
  BenchHold(const BenchHold&) = delete;
  BenchHold& operator=(const BenchHold&) = delete;

  bool Open() const { return fd_ >= 0; }
  bool Set(int lines) const { return ioctl(fd_, TIOCMBIS, &lines) == 0; }
  bool Clear(int lines) const { return ioctl(fd_, TIOCMBIC, &lines) == 0; }
  int Lines() const {
    int lines = 0;
    return ioctl(fd_, TIOCMGET, &lines) == 0 ? lines : -1;
  }
  serial_icounter_struct Counts() const {
    serial_icounter_struct counts{};
    EXPECT_EQ(ioctl(fd_, TIOCGICOUNT, &counts), 0) << "TIOCGICOUNT failed on a UART";
    return counts;
  }
  // At B0 the kernel drops DTR and RTS, and an open raises neither; leaving B0 raises both.
  bool SetSpeed(speed_t speed) const {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return false;
    cfsetospeed(&t, speed);
    cfsetispeed(&t, speed);
    return tcsetattr(fd_, TCSANOW, &t) == 0;
  }
  int Flags() const {
    serial_struct info{};
    return ioctl(fd_, TIOCGSERIAL, &info) == 0 ? info.flags : -1;
  }

 private:
  int fd_;
};

class RealPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(uart.empty()) << "KUP_VM_UART names no port";
    ASSERT_FALSE(ftdi.empty()) << "KUP_VM_FTDI names no port";
  }

  // Serves the main thread until pred holds or a generous bound passes.
  template <class Pred>
  bool ProcessUntil(Pred pred) {
    return mainThread.ProcessUntil(pred, 2ms);
  }

  void Open(TSerial& serial) {
    serial.SetPort(ComNumber);
    serial.SetActive(true);
    ASSERT_TRUE(serial.Active()) << (mainThread.dialogs.empty() ? "" : mainThread.dialogs.back());
  }

  const std::string uart = PortFrom("KUP_VM_UART");
  const std::string ftdi = PortFrom("KUP_VM_FTDI");
  FakeMainThread mainThread;
};

using Change = std::pair<eModemInSignal, bool>;

TEST_F(RealPort, InLoopbackTheLinesTheComponentRaisesComeBackAsEventsAndTheDataIsCounted) {
  ComAlias alias(uart);
  BenchHold bench(uart);
  ASSERT_TRUE(bench.Open()) << uart;
  // Loopback: DTR comes back as DSR, RTS as CTS, and the data as received. The bench holds the
  // line at 0 baud, which drops DTR and RTS: an open at a speed would raise both in the kernel
  // before the backend first looks, and only the component's open is to raise them here.
  ASSERT_TRUE(bench.Set(LoopBit));
  ASSERT_TRUE(bench.SetSpeed(B0));
  ASSERT_EQ(bench.Lines() & (TIOCM_DSR | TIOCM_CTS), 0) << "the 8250 is not in loopback";
  const serial_icounter_struct before = bench.Counts();

  StatusWatch comm;
  TSerial serial(comm);
  std::mutex changesMutex;
  std::vector<Change> changes;
  serial.OnSignalChange = [&](TSerial*, eModemInSignal signal, bool state) {
    std::lock_guard lock(changesMutex);
    changes.emplace_back(signal, state);
  };
  int rxEvents = 0;
  serial.OnRxData = [&](TSerial*) { ++rxEvents; };
  const auto seen = [&](Change change) {
    std::lock_guard lock(changesMutex);
    for (const Change& c : changes) {
      if (c == change) return true;
    }
    return false;
  };

  // The open sets the line's speed and raises DTR and RTS.
  Open(serial);
  EXPECT_TRUE(ProcessUntil([&] {
    return seen({msDSR, true}) && seen({msCTS, true});
  })) << "the raised DTR and RTS never came back as DSR and CTS events";
  EXPECT_EQ(bench.Lines() & (TIOCM_DSR | TIOCM_CTS), TIOCM_DSR | TIOCM_CTS);
  bool bothOn = false;
  for (const std::uint32_t status : comm.Read()) {
    bothOn =
        bothOn || (status & (platform::MS_DSR_ON | platform::MS_CTS_ON)) == (platform::MS_DSR_ON | platform::MS_CTS_ON);
  }
  EXPECT_TRUE(bothOn) << "GetCommModemStatus never showed DSR and CTS on";

  // Dropped on the bench's side, each line's fall is its own event. QEMU's 16550 gives no
  // delta bits in loopback, so the driver counts none of these changes: the backend sees them
  // in the lines themselves.
  ASSERT_TRUE(bench.Clear(TIOCM_DTR));
  EXPECT_TRUE(ProcessUntil([&] { return seen({msDSR, false}); })) << "DSR's fall was not an event";
  ASSERT_TRUE(bench.Clear(TIOCM_RTS));
  EXPECT_TRUE(ProcessUntil([&] { return seen({msCTS, false}); })) << "CTS's fall was not an event";

  // The data loops too: the event thread tells of it and the bytes read back.
  serial.SendString("KUP");
  EXPECT_TRUE(ProcessUntil([&] { return rxEvents > 0 && serial.RxWaiting() >= 3; })) << "the looped bytes never came";
  std::string back;
  std::uint8_t byte = 0;
  while (back.size() < 3 && serial.ReadByte(byte) == 1) back.push_back(static_cast<char>(byte));
  EXPECT_EQ(back, "KUP");

  serial.SetActive(false);
  const serial_icounter_struct after = bench.Counts();
  EXPECT_GE(after.tx - before.tx, 3) << "the driver did not count what it sent";
  EXPECT_GE(after.rx - before.rx, 3) << "the driver did not count what came back";
  RecordProperty("dsr_changes_counted", after.dsr - before.dsr);
  EXPECT_EQ(comm.Failed(), 0u) << "GetCommModemStatus failed on a UART";
  EXPECT_TRUE(mainThread.dialogs.empty()) << mainThread.dialogs.front();
  EXPECT_EQ(serial.ErrorCode(), 0);
  EXPECT_TRUE(bench.Clear(LoopBit));
  EXPECT_TRUE(bench.SetSpeed(B9600));
}

// What TSerial asks of the backend when it switches a line, and what the other end sees.
TEST_F(RealPort, InLoopbackEachSwitchOfDtrAndRtsEndsAWaitWithItsEvent) {
  BenchHold bench(uart);
  ASSERT_TRUE(bench.Open()) << uart;
  ASSERT_TRUE(bench.Set(LoopBit));
  ASSERT_TRUE(bench.SetSpeed(B9600));
  ASSERT_TRUE(bench.Set(TIOCM_DTR | TIOCM_RTS));
  platform::Comm& comm = platform::SystemComm();
  const platform::Handle handle = comm.CreateFileA(uart);
  ASSERT_NE(handle, platform::InvalidHandle) << comm.FormatMessageA(comm.GetLastError());
  ASSERT_TRUE(comm.SetCommMask(handle, platform::EV_CTS | platform::EV_DSR));
  struct Case {
    std::uint32_t function;
    std::uint32_t event;
    std::uint32_t status;  // the two lines afterwards
  };
  const Case cases[] = {
      {platform::CLRDTR, platform::EV_DSR, platform::MS_CTS_ON},
      {platform::CLRRTS, platform::EV_CTS, 0},
      {platform::SETDTR, platform::EV_DSR, platform::MS_DSR_ON},
      {platform::SETRTS, platform::EV_CTS, platform::MS_DSR_ON | platform::MS_CTS_ON},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    ASSERT_TRUE(comm.EscapeCommFunction(handle, c.function)) << comm.FormatMessageA(comm.GetLastError());
    // The wait has no bound of its own: a change it misses would hold it for ever.
    auto wait = std::async(std::launch::async, [&] {
      std::uint32_t mask = 0;
      return comm.WaitCommEvent(handle, mask) ? mask : 0xDEADu;
    });
    if (wait.wait_for(3s) != std::future_status::ready) {
      ADD_FAILURE() << "the switch never ended the wait";
      comm.SetCommMask(handle, 0);  // ends it with no events
      comm.SetCommMask(handle, platform::EV_CTS | platform::EV_DSR);
    }
    EXPECT_EQ(wait.get(), c.event);
    std::uint32_t status = 0;
    ASSERT_TRUE(comm.GetCommModemStatus(handle, status));
    EXPECT_EQ(status & (platform::MS_DSR_ON | platform::MS_CTS_ON), c.status);
  }
  EXPECT_TRUE(comm.CloseHandle(handle));
  EXPECT_TRUE(bench.Clear(LoopBit));
}

TEST_F(RealPort, BreakIsAssertedAndClearedWithoutAReportOnBothDrivers) {
  for (const std::string& device : {uart, ftdi}) {
    SCOPED_TRACE(device);
    ComAlias alias(device);
    TSerial serial;
    int errors = 0;
    serial.OnError = [&](TSerial*) { ++errors; };
    Open(serial);
    if (!serial.Active()) continue;
    serial.SetBreak(true);
    std::this_thread::sleep_for(50ms);
    serial.SetBreak(false);
    mainThread.ProcessMessages();
    serial.SetActive(false);
    mainThread.ProcessMessages();
    EXPECT_EQ(serial.ErrorCode(), 0);
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(mainThread.dialogs.empty()) << mainThread.dialogs.front();
    mainThread.dialogs.clear();
  }
}

fs::path LatencyFile(const fs::path& tty) {
  return fs::path("/sys/bus/usb-serial/devices") / tty.filename() / "latency_timer";
}

std::string LatencyTimer(const fs::path& tty) {
  std::ifstream file(LatencyFile(tty));
  std::string value;
  std::getline(file, value);
  return value;
}

bool SetLatencyTimer(const fs::path& tty, const std::string& value) {
  std::ofstream file(LatencyFile(tty));
  file << value << "\n";
  file.close();
  return static_cast<bool>(file);
}

TEST_F(RealPort, AnOpenPortHasLowLatencyAndGetsItsOwnSettingBackAtClose) {
  const fs::path adapter = fs::canonical(ftdi);
  // QEMU's adapter reports a timer of 0; a real FT232 starts at 16 ms, as it is set here.
  const std::string emulated = LatencyTimer(adapter);
  ASSERT_TRUE(SetLatencyTimer(adapter, "16"));
  ASSERT_EQ(LatencyTimer(adapter), "16");
  for (const std::string& device : {uart, ftdi}) {
    SCOPED_TRACE(device);
    const int flagsBefore = BenchHold(device).Flags();
    ASSERT_GE(flagsBefore, 0) << "TIOCGSERIAL failed";
    ASSERT_EQ(flagsBefore & ASYNC_LOW_LATENCY, 0);
    platform::Comm& comm = platform::SystemComm();
    const platform::Handle handle = comm.CreateFileA(device);
    ASSERT_NE(handle, platform::InvalidHandle) << comm.FormatMessageA(comm.GetLastError());
    EXPECT_NE(BenchHold(device).Flags() & ASYNC_LOW_LATENCY, 0) << "the open asked for no low latency";
    if (device == ftdi) {
      EXPECT_EQ(LatencyTimer(adapter), "1");
    }
    EXPECT_TRUE(comm.CloseHandle(handle));
    EXPECT_EQ(BenchHold(device).Flags(), flagsBefore) << "the close did not give the setting back";
  }
  EXPECT_EQ(LatencyTimer(adapter), "16");
  SetLatencyTimer(adapter, emulated);
}

}  // namespace
}  // namespace kup::test
