// kup-flash --image against kup-sim on a pseudo-terminal: a sound image reaches the device
// exactly, a damaged or unreadable one is refused before the port is ever opened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "FileContents.h"
#include "Spawn.h"
#include "TempDir.h"
#include "tests/support/IntelHexText.h"

namespace kup::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Counts the opens of a device node from now on, by whoever makes them: a port that was never
// opened can have had nothing written to it.
class OpenWatch {
 public:
  // Non-blocking, so that Opens() can drain the queue and return instead of waiting for an event
  // that may never come. A failed watch also closes the descriptor, leaving -1 as the one sign of
  // failure for Watching() and the destructor.
  explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  // To be checked before Opens() is believed: with no descriptor the read fails at once and the
  // count stays 0, which would pass for a port nobody opened.
  bool Watching() const { return fd_ >= 0; }
  // Drains the events queued so far and returns the total since construction, not since the last
  // call. The kernel merges identical events that are still unread, so two opens in a row may
  // count as one: rely on zero or at least one, not on an exact number.
  int Opens() {
    // The events are read in place through a cast pointer, hence the alignment.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_OPEN) ++opens_;
        // Events vary in length: the fixed header is followed by len bytes of name, so the step
        // has to include both to land on the next header.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opens_;
  }

 private:
  int fd_;
  int opens_ = 0;
};

// Files in a directory of the test's own: a HEX file of data in chips 1 and 2 (not the
// shipped image, so that a device holding it shows the file was sent), and the table
// kup-mkimage builds from it.
struct Inputs {
  // Declared first because hex and table are initialised from it, in declaration order.
  TempDir dir;
  std::string hex = dir / "small.hex";
  std::string table = dir / "small.bin";
  static constexpr const char* ChipMask = "0x06";

  Inputs() {
    using namespace image::test;
    std::string text;
    // 24 lines of 32 bytes fill 0x0100 to 0x03FF, which is twelve 64-byte blocks. The four bytes
    // at 0x12000 below add a thirteenth, so the table has block records 0 to 12.
    for (std::uint16_t address = 0x0100; address < 0x0400; address += 0x20) {
      std::vector<std::uint8_t> data(0x20);
      // The cast wraps the value to a byte: at 0x03E0 the last one is 0xE0 + 93 = 317, stored as
      // 61.
      for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(address + i * 3);
      text += Data(address, data);
    }
    text += Linear(0x0001) + Data(0x2000, {0xDE, 0xAD, 0xBE, 0xEF}) + EndOfFile;
    WriteAll(hex, text);
    const Ran made = RunToEnd(KUP_MKIMAGE, {"--chip-mask", ChipMask, "-o", table, hex});
    EXPECT_EQ(made.code, 0) << made.err;
  }
  // A copy of the table, changed.
  std::string Changed(const std::string& name, const std::function<void(std::string&)>& change) const {
    // Works on a copy in memory and writes it under another name, so the good table stays as the
    // simulator's reference.
    std::string bytes = ReadAll(table);
    change(bytes);
    const std::string path = dir / name;
    WriteAll(path, bytes);
    return path;
  }
};

// Offset of block record k in the table: one byte comes before the records, and each takes 67.
// Record 5 starts at 1 + 5 * 67 = 336, the offset the damage message is expected to name.
constexpr std::size_t RecordAt(std::size_t k) { return 1 + k * 67; }

enum class Device { Updated, Untouched };

// The arguments and messages are functions because they contain paths in the temporary directory,
// which exists only once the test body has built its Inputs; the cases themselves are made
// earlier, when the suite is instantiated.
struct ImageCase {
  const char* what;
  std::function<std::vector<std::string>(const Inputs&)> image;  // kup-flash's image options
  // 0 for an update, 2 where the options do not fit the file and the usage is shown, 4 where the
  // file is damaged or cannot be read.
  int code;
  std::function<std::vector<std::string>(const Inputs&)> says;  // on standard error, in order
  Device device;
};

class KupFlashImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(KupFlashImage, ReachesTheDeviceWholeOrNotAtAll) {
  const ImageCase& c = GetParam();
  const Inputs inputs;
  // The simulator is given the table in every case, so the HEX case passes only if kup-flash makes
  // the same image from the file as kup-mkimage did.
  Spawn sim(KUP_SIM, {"--power-delay", "50", "--verbose", "--expect-image", inputs.table});
  const std::string port = sim.ReadLine();
  ASSERT_FALSE(port.empty()) << sim.err;
  // The path is known only once the simulator has printed it, and the watch has to stand before
  // kup-flash starts or an early open would be missed.
  OpenWatch watch(port);
  ASSERT_TRUE(watch.Watching());

  std::vector<std::string> args = {"--quiet"};
  const auto image = c.image(inputs);
  args.insert(args.end(), image.begin(), image.end());
  const Ran flash = RunToEnd(KUP_FLASH, args, {{"KUP_COM1", port}});
  EXPECT_EQ(flash.code, c.code) << flash.err;
  // Each search starts behind the previous match, which enforces the order. A part that is not
  // found leaves the position alone, so the remaining parts are still checked.
  std::size_t at = 0;
  for (const std::string& part : c.says(inputs)) {
    const std::size_t found = flash.err.find(part, at);
    EXPECT_NE(found, std::string::npos) << "'" << part << "', in this order, in: " << flash.err;
    if (found != std::string::npos) at = found + part.size();
  }

  if (c.device == Device::Updated) {
    EXPECT_GE(watch.Opens(), 1);
    EXPECT_EQ(sim.Wait(std::chrono::seconds(10)), 0) << sim.err;
    EXPECT_THAT(sim.err, HasSubstr("verdict: good"));
  } else {
    EXPECT_EQ(flash.out, "") << "not even the prompt to power the device";
    EXPECT_EQ(watch.Opens(), 0) << "the port was opened";
    // With no host to serve, the simulator is still waiting and has to be told to stop; its exit
    // status 1 and its log then confirm separately what the watch counted.
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(std::chrono::seconds(10)), 1);
    EXPECT_THAT(sim.err, Not(HasSubstr("the host opened the port")));
    EXPECT_THAT(sim.err, HasSubstr("verdict: bad: no run: the device never powered up"));
  }
}

std::vector<std::string> Flags(std::initializer_list<std::string> flags) { return flags; }

INSTANTIATE_TEST_SUITE_P(
    Inputs, KupFlashImage,
    ::testing::Values(
        ImageCase{"a table",
                  [](const Inputs& in) {
                    return Flags({"--image", in.table});
                  },
                  0, [](const Inputs&) { return Flags({}); }, Device::Updated},
        ImageCase{"an Intel HEX file with its chip mask",
                  [](const Inputs& in) {
                    return Flags({"--image", in.hex, "--chip-mask", Inputs::ChipMask});
                  },
                  0, [](const Inputs&) { return Flags({}); }, Device::Updated},
        ImageCase{"a table with a byte flipped in a block record",
                  [](const Inputs& in) {
                    return Flags({"--image", in.Changed("flipped.bin",
                                                        [](std::string& bytes) { bytes[RecordAt(5) + 30] ^= 0x20; })});
                  },
                  4,
                  [](const Inputs& in) {
                    return Flags({"kup-flash: " + in.dir / "flipped.bin" +
                                      " is damaged at block record 5 (flash address 0x00240)",
                                  "damaged record 5 (block 9, offset 336)"});
                  },
                  Device::Untouched},
        ImageCase{"a table cut short",
                  [](const Inputs& in) {
                    return Flags({"--image", in.Changed("short.bin",
                                                        [](std::string& bytes) { bytes.resize(RecordAt(12) + 10); })});
                  },
                  4,
                  [](const Inputs& in) {
                    return Flags({"kup-flash: " + in.dir / "short.bin" +
                                      " is damaged at block record 12 (flash address 0x12000)",
                                  "the table ends at offset 805"});
                  },
                  Device::Untouched},
        ImageCase{"a missing file",
                  [](const Inputs& in) {
                    return Flags({"--image", in.dir / "none.bin"});
                  },
                  4,
                  [](const Inputs& in) {
                    return Flags({"kup-flash: cannot read " + in.dir / "none.bin" + ": No such file or directory\n"});
                  },
                  Device::Untouched},
        ImageCase{"an Intel HEX file without a chip mask",
                  [](const Inputs& in) {
                    return Flags({"--image", in.hex});
                  },
                  2,
                  [](const Inputs& in) {
                    return Flags({"kup-flash: " + in.hex + " is an Intel HEX file", "\nTry 'kup-flash --help'.\n"});
                  },
                  Device::Untouched},
        ImageCase{"a table with a chip mask",
                  [](const Inputs& in) {
                    return Flags({"--image", in.table, "--chip-mask", "0x06"});
                  },
                  2,
                  [](const Inputs& in) {
                    return Flags({"kup-flash: " + in.table + " is an image table, not an Intel HEX file",
                                  "\nTry 'kup-flash --help'.\n"});
                  },
                  Device::Untouched}),
    [](const ::testing::TestParamInfo<ImageCase>& param) {
      std::string name;
      for (const char* p = param.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// --simulate starts a kup-sim that expects the image loaded, and starts none for a damaged one.
TEST(KupFlashImageSimulated, TheSimulatedDeviceExpectsTheImageGiven) {
  const Inputs inputs;
  // The mask is written in decimal here and as 0x06 in the cases above; both select chips 1 and 2,
  // hence the two erase records counted below.
  const Ran hex = RunToEnd(KUP_FLASH, {"--simulate", "--quiet", "--image", inputs.hex, "--chip-mask", "6"});
  EXPECT_EQ(hex.code, 0) << hex.err;
  EXPECT_THAT(hex.err, HasSubstr("verdict: good"));
  EXPECT_THAT(hex.err, HasSubstr("kup-flash: simulated device: updated correctly"));
  // The file's 13 blocks went over, not the embedded image's, and the device found them right.
  EXPECT_THAT(hex.err, HasSubstr("run 1: 17 records accepted (security 1, erase 2, data 13, end 1)"));

  // Damages the very first record, at offset 1 + 2 = 3.
  const std::string damaged = inputs.Changed("damaged.bin", [](std::string& t) { t[RecordAt(0) + 2] ^= 0x01; });
  const Ran refused = RunToEnd(KUP_FLASH, {"--simulate", "--quiet", "--image", damaged});
  EXPECT_EQ(refused.code, 4);
  // StartsWith, because the refusal has to be the first thing said, with no simulator output ahead
  // of it.
  EXPECT_THAT(refused.err, StartsWith("kup-flash: " + damaged + " is damaged at block record 0"));
  EXPECT_THAT(refused.err, Not(HasSubstr("verdict")));
  EXPECT_EQ(refused.out, "");
}

}  // namespace
}  // namespace kup::test
