#pragma once
// A test fixture with the system backend's port open on the slave of a fresh pty.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "PtyPair.h"
#include "platform/Comm.h"

namespace kup::platform::test {

class OpenPort : public ::testing::Test {
 protected:
  void SetUp() override {
    handle = comm.CreateFileA(pty.SlavePath());
    ASSERT_NE(handle, InvalidHandle) << comm.FormatMessageA(comm.GetLastError());
  }
  void TearDown() override {
    if (handle != InvalidHandle) {
      comm.CloseHandle(handle);
    }
  }

  // Waits until condition holds or the bound passes; the outcome is the condition's.
  static bool Eventually(const std::function<bool()>& condition,
                         std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  std::uint32_t InQueue() {
    std::uint32_t errors = 0;
    ComStat stat;
    return comm.ClearCommError(handle, errors, stat) ? stat.cbInQue : 0xFFFFFFFF;
  }

  Comm& comm = SystemComm();
  PtyPair pty;
  Handle handle = InvalidHandle;
};

}  // namespace kup::platform::test
