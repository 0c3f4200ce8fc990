// kup-flash's own parts: its command line, its progress text and its tick clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Options.h"
#include "single/ProgressDisplay.h"
#include "single/TickClock.h"
#include "platform/PortNames.h"

namespace kup::flash {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Each case lists all the checked fields, so an option that changed a field it does not own would
// show up. The rows without --port also pin the defaults: Ports() gives COM1 and the tick is 200
// ms.
TEST(Options, AcceptedCommandLines) {
  struct Case {
    std::vector<std::string> args;
    Options::Action action;
    std::vector<std::string> ports;
    bool clear;
    int simulate;
    bool quiet;
    int tickMs;
  };
  // --simulate takes an optional count: alone it means 1, also when another option follows, as
  // --tick-ms does here. A count can be joined with '=' or stand apart. Repeated ports keep the
  // order in which they were given.
  const Case cases[] = {
      {{}, Options::Action::Update, {"COM1"}, false, 0, false, 200},
      {{"--port", "COM2", "--clear-internal"}, Options::Action::Update, {"COM2"}, true, 0, false, 200},
      {{"--port", "/dev/ttyUSB0", "--quiet"}, Options::Action::Update, {"/dev/ttyUSB0"}, false, 0, true, 200},
      {{"--port=COM3"}, Options::Action::Update, {"COM3"}, false, 0, false, 200},
      // -p as esptool and BOSSA spell it, with its value apart or joined.
      {{"-p", "COM4", "-pCOM5", "-p", "/dev/ttyUSB2"},
       Options::Action::Update,
       {"COM4", "COM5", "/dev/ttyUSB2"},
       false,
       0,
       false,
       200},
      {{"--port", "COM2", "--port", "/dev/ttyUSB1", "--port", "COM1"},
       Options::Action::Update,
       {"COM2", "/dev/ttyUSB1", "COM1"},
       false,
       0,
       false,
       200},
      {{"--simulate", "--tick-ms", "5"}, Options::Action::Update, {"COM1"}, false, 1, false, 5},
      {{"--simulate", "16"}, Options::Action::Update, {"COM1"}, false, 16, false, 200},
      {{"--simulate=3", "--quiet"}, Options::Action::Update, {"COM1"}, false, 3, true, 200},
      {{"--list-ports"}, Options::Action::ListPorts, {"COM1"}, false, 0, false, 200},
      {{"--help"}, Options::Action::Help, {"COM1"}, false, 0, false, 200},
      {{"-h"}, Options::Action::Help, {"COM1"}, false, 0, false, 200},
      {{"--version"}, Options::Action::Version, {"COM1"}, false, 0, false, 200},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, so that a value left by one command line cannot pass for the
    // result of the next.
    Options options;
    std::string error;
    ASSERT_TRUE(ParseOptions(c.args, options, error)) << error;
    EXPECT_EQ(options.action, c.action) << c.args.front();
    EXPECT_EQ(options.Ports(), c.ports);
    EXPECT_EQ(options.clearInternal, c.clear);
    EXPECT_EQ(options.simulate, c.simulate);
    EXPECT_EQ(options.quiet, c.quiet);
    EXPECT_EQ(options.tickMs, c.tickMs);
  }
}

// The chip mask may be written in hex: 0x0e is 14. It is optional, so "not given" stays distinct
// from a mask of 0, which the plain command line at the end checks.
TEST(Options, ImageReportAndJson) {
  Options options;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--image", "fw.hex", "--chip-mask", "0x0e", "--report", "log.jsonl"}, options, error))
      << error;
  EXPECT_EQ(options.image, "fw.hex");
  EXPECT_EQ(options.chipMask, std::optional<std::uint8_t>(0x0E));
  EXPECT_EQ(options.report, "log.jsonl");
  Options list;
  ASSERT_TRUE(ParseOptions({"--list-ports", "--json"}, list, error)) << error;
  EXPECT_EQ(list.action, Options::Action::ListPorts);
  EXPECT_TRUE(list.json);
  Options plain;
  ASSERT_TRUE(ParseOptions({}, plain, error));
  EXPECT_TRUE(plain.image.empty());
  EXPECT_FALSE(plain.chipMask);
  EXPECT_TRUE(plain.report.empty());
}

// Each case pins part of the message, so a command line refused for some other reason fails the
// test too. Numbers are tried just outside their limits: COM0 and COM257, 0 and 65 simulated
// devices, 63 and 65 hex digits, a mask of 256.
TEST(Options, RefusedCommandLinesSayWhy) {
  // The short -p is reported under its long name, and the same port given once by each spelling
  // counts as a duplicate. A port together with --simulate is refused in either order.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--port"}, "--port needs a value"},
      {{"--port", "COM2", "--port"}, "--port needs a value"},
      {{"--port", "--quiet"}, "--port needs a value"},
      {{"--port", "COM257"}, "--port takes COM1 to COM256 or a device path, not 'COM257'"},
      {{"--port", "COM0"}, "--port takes COM1 to COM256 or a device path, not 'COM0'"},
      {{"--port", "com1"}, "COM1 to COM256"},
      {{"--port", "ttyS0"}, "COM1 to COM256"},
      {{"--port", "COM2", "--port", "COM2"}, "--port COM2 is given more than once"},
      {{"-p"}, "--port needs a value"},
      {{"-p", "COM2", "--port", "COM2"}, "--port COM2 is given more than once"},
      {{"-p", "COM2", "--simulate"}, "it takes no --port"},
      {{"--tick-ms", "0"}, "--tick-ms takes"},
      {{"--tick-ms", "12x"}, "--tick-ms takes"},
      {{"--tick-ms"}, "--tick-ms needs a value"},
      {{"--simulate", "0"}, "--simulate takes 1 to 64, not '0'"},
      {{"--simulate", "65"}, "--simulate takes 1 to 64"},
      {{"--simulate", "--port", "COM2"}, "it takes no --port"},
      {{"--image"}, "--image needs a value"},
      {{"--report"}, "--report needs a value"},
      {{"--expect-sha256", std::string(63, 'a')}, "--expect-sha256 takes 64 hex digits"},
      {{"--expect-sha256", std::string(65, 'a')}, "--expect-sha256 takes 64 hex digits"},
      {{"--expect-sha256", "x" + std::string(63, 'a')}, "--expect-sha256 takes 64 hex digits"},
      {{"--station-name", "line\t3"}, "--station-name takes up to 128 characters and no control character"},
      {{"--station-name", std::string(129, 's')}, "--station-name takes up to 128"},
      {{"--image", "a.hex", "--chip-mask", "256"}, "--chip-mask takes a number from 0 to 255, not '256'"},
      {{"--image", "a.hex", "--chip-mask", "0x"}, "--chip-mask takes"},
      {{"--image", "a.hex", "--chip-mask", " 2"}, "--chip-mask takes"},
      {{"--chip-mask", "2"}, "--chip-mask goes with --image"},
      {{"--json"}, "--json goes with --list-ports"},
      {{"--map-port"}, "--map-port needs a port and a device"},
      {{"--map-port", "COM1"}, "--map-port needs a port and a device"},
      {{"--map-port", "COM0", "/dev/ttyUSB0"}, "--map-port takes COM1 to COM256, not 'COM0'"},
      {{"--map-port", "/dev/ttyUSB0", "COM1"}, "--map-port takes COM1 to COM256, not '/dev/ttyUSB0'"},
      {{"--map-port", "COM2", "/d/dev "}, "without blanks at its start or end"},
      {{"--map-port", "COM2", " /d/dev"}, "without blanks at its start or end"},
      {{"--map-port", "COM1", "/dev/ttyUSB0", "--port", "COM2"}, "--map-port takes no other option"},
      {{"--map-port", "COM1", "/dev/ttyUSB0", "--unmap-port", "COM2"}, "takes no other option"},
      {{"--unmap-port"}, "--unmap-port needs a port"},
      {{"--unmap-port", "COM257"}, "--unmap-port takes COM1 to COM256, not 'COM257'"},
      {{"--unmap-port", "COM1", "--list-ports"}, "--unmap-port takes no other option"},
      {{"-x"}, "unknown argument '-x'"},
      {{"COM1"}, "unknown argument 'COM1'"},
  };
  for (const auto& [args, why] : cases) {
    Options options;
    std::string error;
    EXPECT_FALSE(ParseOptions(args, options, error)) << args.back();
    EXPECT_THAT(error, HasSubstr(why)) << args.back();
  }
  // A map's device as this system names its ports: a path here, a COM port there.
  const bool paths = platform::NativeMapDevices() == platform::MapDevices::Paths;
  const std::vector<std::string> wrongDevices =
      paths ? std::vector<std::string>{"ttyUSB0", "/dev/tty\nUSB0", "COM7"}
            : std::vector<std::string>{"/dev/ttyUSB0", "COM0", "COM257", "\\\\.\\COM", "COM7x"};
  for (const std::string& device : wrongDevices) {
    Options options;
    std::string error;
    // COM1 is a valid port to map, so the refusal can come only from the device.
    EXPECT_FALSE(ParseOptions({"--map-port", "COM1", device}, options, error)) << device;
    EXPECT_THAT(error,
                HasSubstr(paths ? "--map-port takes a full device path" : "--map-port takes a port of the system's"))
        << device;
  }
}

// The help speaks of the system it runs on: Linux's device paths, port map files and signals
// are none of a Windows user's, who has Ctrl-Break instead.
TEST(Options, TheHelpIsTheSystems) {
  const std::string help = UsageText;
  // Checked both ways: on Windows none of these may appear in the help, elsewhere all of them
  // must.
  const std::vector<std::string> linuxWords = {
      "/dev/ttyUSB0", "~/.config/kup/ports.conf", "/etc/kup/ports.conf", "SIGHUP",
      "SIGTERM",      "kup-flash | head",         "/dev/serial/by-id"};
#ifdef _WIN32
  for (const std::string& word : linuxWords) EXPECT_THAT(help, Not(HasSubstr(word)));
  EXPECT_THAT(help, Not(HasSubstr("/dev/")));
  EXPECT_THAT(help, HasSubstr("Ctrl-C or Ctrl-Break"));
  EXPECT_THAT(help, HasSubstr("COMn is the port named by %APPDATA%\\kup\\ports.conf"));
  // No installed Linux file, no Linux file type, and --simulate says it cannot run here.
  EXPECT_THAT(help, Not(HasSubstr("/usr/share")));
  EXPECT_THAT(help, Not(HasSubstr("character device")));
  EXPECT_THAT(help, HasSubstr("report-line.schema.json beside kup-flash.exe"));
  EXPECT_THAT(help, HasSubstr("(on Linux only: kup-sim"));
#else
  for (const std::string& word : linuxWords) EXPECT_THAT(help, HasSubstr(word));
  EXPECT_THAT(help, Not(HasSubstr("Ctrl-Break")));
  EXPECT_THAT(help, Not(HasSubstr("kup-flash.exe")));
  EXPECT_THAT(help, Not(HasSubstr("Windows knows")));
  EXPECT_THAT(help, HasSubstr("/usr/share/kup/report-line.schema.json"));
#endif
  // A station cancelled while its ports only wait ends with 0, not 130: the help says when.
  EXPECT_THAT(help, Not(HasSubstr("until cancelled (exit status 130)")));
  // Ties 130 to a run that was cut short, so a station stopped while it merely waits is not
  // promised that status.
  EXPECT_THAT(help, HasSubstr("Exit status: 130 when the cancel cut a run short"));
  // Either way, every option advertised, -p and the help's own among them.
  for (const char* line :
       {"  -p, --port PORT ", "  --map-port COMn DEVICE\n", "  --unmap-port COMn\n", "  -h, --help ", "  --version "})
    EXPECT_THAT(help, HasSubstr(line));
}

// Every COM port Windows can have, and a device path; the port map's two actions.
TEST(Options, PortsAndPortMapping) {
  std::string error;
  Options ports;
  ASSERT_TRUE(ParseOptions({"--port", "COM12", "--port", "COM256", "--port", "/dev/ttyUSB0"}, ports, error)) << error;
  // This reads the ports as they were given; Ports(), used above, is what supplies COM1 when there
  // are none.
  EXPECT_EQ(ports.ports, (std::vector<std::string>{"COM12", "COM256", "/dev/ttyUSB0"}));
  // The device has to be one this system accepts, or the mapping would be refused as in the test
  // above.
  const std::string device =
      platform::NativeMapDevices() == platform::MapDevices::Paths ? "/dev/serial/by-id/usb-FTDI-if00" : "\\\\.\\COM12";
  Options map;
  ASSERT_TRUE(ParseOptions({"--map-port", "COM3", device}, map, error)) << error;
  EXPECT_EQ(map.action, Options::Action::MapPort);
  // The port is kept as a number, not as its name: COM3 gives 3, and COM256 below, the highest one
  // accepted, gives 256.
  EXPECT_EQ(map.mapPort, 3);
  EXPECT_EQ(map.mapDevice, device);
  Options unmap;
  ASSERT_TRUE(ParseOptions({"--unmap-port", "COM256"}, unmap, error)) << error;
  EXPECT_EQ(unmap.action, Options::Action::UnmapPort);
  EXPECT_EQ(unmap.mapPort, 256);
  // Unmapping names no device, so the field keeps its empty default.
  EXPECT_TRUE(unmap.mapDevice.empty());
}

// 539 of 1079 is 49.95 percent and shows as 49: the figure is cut, not rounded, so 100 % cannot
// appear before the last record.
TEST(ProgressDisplay, BarShowsCountPercentRateAndTimeLeft) {
  const std::string half = ProgressDisplay::BarText(539, 1079, 6.0, 72);
  EXPECT_THAT(half, StartsWith("["));
  EXPECT_THAT(half, HasSubstr("539/1079   49 %"));
  EXPECT_THAT(half, HasSubstr("6.0 rec/s"));
  EXPECT_THAT(half, HasSubstr("1:30 left"));  // 540 records at 6 a second
  // The bar takes up exactly the width asked for, with the figures included.
  EXPECT_EQ(half.size(), 72u);
  // The same rate is passed in, but with no records left there is no time left to show.
  const std::string done = ProgressDisplay::BarText(1079, 1079, 6.0, 72);
  EXPECT_THAT(done, HasSubstr("1079/1079  100 %"));
  EXPECT_THAT(done, ::testing::Not(HasSubstr("left")));
  // The missing '.' also rules out a rate such as "6.0 rec/s" on the finished bar.
  EXPECT_EQ(done.find('.'), std::string::npos);  // a full bar
}

TEST(ProgressDisplay, PlainLinesEveryTenPercent) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    // The display lives in its own block, so it is gone before the file is read and anything it
    // writes at its end would be counted as well.
    ProgressDisplay progress(out, ProgressDisplay::Style::Lines, 1079);
    for (int done = 1; done <= 1079; ++done) progress.Update(done);
    progress.Update(0);  // the clean-up's reset prints nothing
  }
  // Going back to the start is also what allows reading from a stream that was just written to.
  std::rewind(out);
  std::string lines;
  // c is an int so that EOF stays distinct from a byte of 0xFF.
  for (int c; (c = std::fgetc(out)) != EOF;) lines.push_back(static_cast<char>(c));
  std::fclose(out);
  // 107 of 1079 is 9.9 percent and 108 is 10.01, so 108 is the first count that reaches the first
  // step.
  EXPECT_THAT(lines, StartsWith("kup-flash: 10 % (108/1079 records)\n"));
  EXPECT_THAT(lines, HasSubstr("kup-flash: 100 % (1079/1079 records)\n"));
  // Ten steps, ten lines: 1079 updates and the reset to 0 add no others.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 10);
}

// The test passes every time point in by hand, so nothing here sleeps or depends on how fast the
// machine is.
TEST(TickClock, OneTickPerDueProcessingAndNoneMadeUp) {
  using namespace std::chrono;
  const auto t0 = TickClock::Clock::now();
  TickClock clock(milliseconds(200), t0);
  clock.Deliver(t0);
  // The first tick falls due one full period after the start, so a delivery at the start itself
  // adds nothing.
  EXPECT_EQ(clock.Ticks(), 0);
  clock.Deliver(t0 + seconds(5));  // busy for 25 periods: one tick, not 25
  // A delivered tick raises the count by 200. That step does not depend on the period: the wrap
  // test below has a period of 1 ms and counts by 200 too.
  EXPECT_EQ(clock.Ticks(), 200);
  clock.Deliver(t0 + seconds(5) + milliseconds(100));
  EXPECT_EQ(clock.Ticks(), 200);
  // The tick at 5.0 s has been delivered and the next is due at 5.2 s, so at 5.1 s there are 100
  // ms to go.
  EXPECT_EQ(clock.UntilDue(t0 + seconds(5) + milliseconds(100)), milliseconds(100));
  clock.Deliver(t0 + seconds(5) + milliseconds(200));
  EXPECT_EQ(clock.Ticks(), 400);
}

TEST(TickClock, ALateDeliveryDoesNotPushTheScheduleBack) {
  // Each processing comes a little after the tick fell due, as a busy program's does: the
  // 500th tick of a 100 s wait is still due at 100 s.
  using namespace std::chrono;
  // A made-up start, an hour past the clock's epoch, since only differences from it matter.
  const auto t0 = TickClock::Clock::time_point{} + hours(1);
  // All three latencies are shorter than the period, so no slot is skipped and each of the 500
  // ticks must be delivered.
  for (const auto latency : {microseconds(1), microseconds(3200), microseconds(150000)}) {
    TickClock clock(milliseconds(200), t0);
    auto now = t0;
    for (int tick = 1; tick <= 500; ++tick) {
      now += clock.UntilDue(now);
      // The due time must be an exact multiple of the period from the start. If it were counted
      // from the last delivery instead, a latency of 3.2 ms would add up to 499 * 3.2 ms, making
      // the 500th tick about 1.6 s late.
      ASSERT_EQ(now - t0, tick * milliseconds(200)) << "tick " << tick << ", latency " << latency.count() << " us";
      now += latency;
      clock.Deliver(now);
      ASSERT_EQ(clock.Ticks(), tick * 200);
    }
    // The last delivery came at 100 s plus the latency, so that much of the next period is already
    // used up: with 150 ms of latency, 50 ms remain.
    EXPECT_EQ(clock.UntilDue(now), milliseconds(200) - latency);
  }
}

TEST(TickClock, SlotsThatPassedWhileBusyAreSkippedNotOwed) {
  using namespace std::chrono;
  const auto t0 = TickClock::Clock::time_point{} + hours(1);
  struct Case {
    milliseconds busyUntil;  // the first processing after the start
    milliseconds nextDue;    // the tick after the one it delivers
  };
  // The next tick is due at the first multiple of 200 ms after the delivery. A delivery at 399 ms
  // is followed by a tick just 1 ms later, at 400 ms, while one at exactly 400 ms has used that
  // slot and waits for 600 ms.
  const Case cases[] = {{200ms, 400ms}, {399ms, 400ms}, {400ms, 600ms}, {5050ms, 5200ms}, {5199ms, 5200ms}};
  for (const Case& c : cases) {
    TickClock clock(milliseconds(200), t0);
    clock.Deliver(t0 + c.busyUntil);
    EXPECT_EQ(clock.Ticks(), 200) << c.busyUntil.count();
    // For 5050 ms this is 5200 - 5050 = 150 ms.
    EXPECT_EQ(clock.UntilDue(t0 + c.busyUntil), c.nextDue - c.busyUntil) << c.busyUntil.count();
    // A millisecond before the slot nothing may be delivered. If the missed slots were owed, the
    // count would already rise here.
    clock.Deliver(t0 + c.nextDue - milliseconds(1));
    EXPECT_EQ(clock.Ticks(), 200) << "one tick at most, however long the program was busy";
    clock.Deliver(t0 + c.nextDue);
    EXPECT_EQ(clock.Ticks(), 400) << c.busyUntil.count();
  }
}

TEST(TickClock, WrapsInTwosComplement) {
  // Delivered tick after tick up to the last one below the wrap, then one more.
  using namespace std::chrono;
  const auto t0 = TickClock::Clock::time_point{} + hours(1);
  TickClock clock(milliseconds(1), t0);
  // 2147483647 / 200 is 10737418 ticks, which make 2147483600, or INT32_MAX - 47. That is the
  // highest count reached before the wrap.
  constexpr int belowWrap = INT32_MAX / 200;
  auto now = t0;
  // Time moves by exactly one period per call, so every call delivers one tick and no slot is
  // skipped.
  for (int tick = 0; tick < belowWrap; ++tick) clock.Deliver(now += milliseconds(1));
  ASSERT_EQ(clock.Ticks(), INT32_MAX - 47);
  clock.Deliver(now + milliseconds(1));
  // 2147483600 + 200 is 2147483800. Less 2^32 that is -2147483496, which equals INT32_MIN + 152.
  EXPECT_EQ(clock.Ticks(), INT32_MIN + 152);
}

}  // namespace
}  // namespace kup::flash
