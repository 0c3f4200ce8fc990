#pragma once
// A component on the recording fake.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FakeComm.h"
#include "FakeMainThread.h"
#include "serial/TSerial.h"

namespace kup::test {

using namespace ::kup::serial;

class SerialFixture : public ::testing::Test {
 protected:
  // Serves the main thread's messages until pred holds or a generous bound passes.
  template <class Pred>
  bool ProcessUntil(Pred pred) {
    return mainThread.ProcessUntil(pred, std::chrono::milliseconds(5));
  }

  FakeMainThread mainThread;
  FakeComm comm;
};

}  // namespace kup::test
