// kup-sim on a serial port of its own (--device). A pty stands in for the port: it carries no
// break, so the device never powers up here, but the port's setup can be seen from the other end.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/integration/sim/SimProcess.h"

namespace kup::sim::test {
namespace {

using ::testing::HasSubstr;

TEST(SimDevice, SetsThePortTo9600Baud8DataBitsNoParity2StopBitsAndReportsBreaksAsData) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string port = ptsname(master);

  SimProcess sim({"--device", port, "--power-delay", "0"});
  EXPECT_EQ(sim.Port(), port) << sim.Stderr();

  termios tio{};
  ASSERT_EQ(tcgetattr(master, &tio), 0);  // a pty's two ends share one setting
  EXPECT_EQ(cfgetospeed(&tio), speed_t(B9600));
  EXPECT_EQ(cfgetispeed(&tio), speed_t(B9600));
  EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(tio.c_cflag & PARENB, 0u);
  EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
  EXPECT_NE(tio.c_iflag & PARMRK, 0u) << "a break must come as \\377 \\0 \\0";
  EXPECT_EQ(tio.c_iflag & (IGNBRK | BRKINT | IXON | IXOFF), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);

  // Without a break no power: the host's bytes go nowhere and nothing comes back.
  ASSERT_EQ(write(master, ":000000FF01", 11), 11);
  usleep(200 * 1000);
  char byte = 0;
  const int flags = fcntl(master, F_GETFL);
  fcntl(master, F_SETFL, flags | O_NONBLOCK);
  EXPECT_EQ(read(master, &byte, 1), -1);

  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(), 1);
  EXPECT_THAT(sim.Stderr(), HasSubstr("kup-sim: verdict: bad: no run: the device never powered up\n"));
  close(master);
}

}  // namespace
}  // namespace kup::sim::test
