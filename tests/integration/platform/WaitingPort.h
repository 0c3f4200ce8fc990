#pragma once
// An open port with a line-event wait on a thread of its own, as the event thread waits.
#include <chrono>
#include <cstdint>
#include <future>

#include "OpenPort.h"

namespace kup::platform::test {

struct WaitResult {
  bool ok = false;
  std::uint32_t mask = 0xDEAD;
  std::uint32_t error = 0;
};

class WaitingPort : public OpenPort {
 protected:
  void TearDown() override {
    // A wait still pending must not outlive the port it waits on.
    if (pending.valid()) {
      comm.SetCommMask(handle, 0);
      pending.wait_for(std::chrono::seconds(5));
    }
    OpenPort::TearDown();
  }

  void StartWait() {
    pending = std::async(std::launch::async, [this] {
      WaitResult r;
      r.ok = comm.WaitCommEvent(handle, r.mask);
      r.error = r.ok ? 0 : comm.GetLastError();
      return r;
    });
  }

  bool StillWaiting(std::chrono::milliseconds span) { return pending.wait_for(span) == std::future_status::timeout; }

  WaitResult Finished(std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    if (pending.wait_for(bound) != std::future_status::ready) {
      ADD_FAILURE() << "the wait did not end";
      comm.SetCommMask(handle, 0);
    }
    return pending.get();
  }

  std::future<WaitResult> pending;
};

}  // namespace kup::platform::test
