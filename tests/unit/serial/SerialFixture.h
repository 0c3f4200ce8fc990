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
    return mainThread.ProcessUntil(pred, std::chrono::milliseconds(5));
  }

  FakeMainThread mainThread;
  FakeComm comm;
};

}  // namespace kup::test
