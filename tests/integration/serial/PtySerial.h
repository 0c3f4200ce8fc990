#pragma once
// A component on the system backend, its port the slave of a fresh pty named COM8 through
// KUP_COM8; the test plays the device on the master side and serves the main thread.
#include <dirent.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "FakeMainThread.h"
#include "ObservedComm.h"
#include "PtyPair.h"
#include "serial/TSerial.h"
#include "update/LoaderLine.h"

namespace kup::test {

using namespace ::kup::serial;

// Only this test program uses COM8, so no other program's alias is in the way.
inline constexpr int PtyComNumber = 8;

class PtySerial : public ::testing::Test {
 protected:
  PtySerial() : alias(PtyComNumber, pty.SlavePath()), observed(platform::SystemComm()) {}

  // Opens serial on the pty and waits until its thread sits in its first wait.
  void Open(TSerial& serial) {
    serial.SetPort(PtyComNumber);
    update::PrepareLoaderLine(serial);
    const int waits = observed.WaitsEntered();
    serial.SetActive(true);
    ASSERT_TRUE(serial.Active()) << (mainThread.dialogs.empty() ? "" : mainThread.dialogs.back());
    ASSERT_TRUE(ProcessUntil([&] { return observed.WaitsEntered() > waits && observed.InWait(); }));
  }

  // Serves the main thread's messages until pred holds or a generous bound passes.
  template <class Pred>
  bool ProcessUntil(Pred pred) {
    return mainThread.ProcessUntil(pred, std::chrono::milliseconds(2));
  }

  // Sends bytes from the device and serves the main thread until the event thread has read
  // every byte sent so far and is back in its wait.
  bool SendAndSettle(const std::string& bytes) {
    sent += bytes.size();
    pty.Send(bytes);
    return ProcessUntil([&] { return observed.SettledAfter(sent); });
  }

  static int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
      while (readdir(dir) != nullptr) ++count;
      closedir(dir);
    }
    return count;
  }

  FakeMainThread mainThread;
  platform::test::PtyPair pty;
  platform::test::ComAlias alias;
  ObservedComm observed;
  std::uint64_t sent = 0;
};

}  // namespace kup::test
