#pragma once
// A component on the recording fake, with the dialog's line settings at hand.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FakeComm.h"
#include "FakeMainThread.h"
#include "serial/TSerial.h"

namespace kup::test {

class SerialFixture : public ::testing::Test {
 protected:
  void UseDialogSettings(TSerial& serial) {
    serial.SetDataBits(d8bit);
    serial.SetStopBits(st2bit);
    serial.SetCheckParity(false);
  }

  // Serves the main thread's messages until pred holds or a generous bound passes.
  template <class Pred>
  bool ProcessUntil(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      mainThread.ProcessMessages();
      mainThread.WaitForMessages(std::chrono::milliseconds(5));
    }
    return true;
  }

  FakeMainThread mainThread;
  FakeComm comm;
};

}  // namespace kup::test
