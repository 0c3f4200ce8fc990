#pragma once
// Event objects as kernel32 has them: manual- or auto-reset, signalled or not, waited on
// with a time-out. The handle is the address of the object; unknown handles are refused.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/CommTypes.h"

namespace kup::platform::posix {

class EventTable {
 public:
  EventHandle Create(bool manualReset, bool initialState);
  // WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for an unknown handle.
  std::uint32_t Wait(EventHandle event, std::uint32_t milliseconds);
  // false for an unknown handle.
  bool Set(EventHandle event);
  bool Reset(EventHandle event);
  bool Close(EventHandle event);

 private:
  struct Event {
    std::mutex mutex;
    std::condition_variable signalled;
    bool manualReset = false;
    bool state = false;
  };

  std::shared_ptr<Event> Find(EventHandle event);

  std::mutex mutex_;
  std::unordered_map<EventHandle, std::shared_ptr<Event>> events_;
};

}  // namespace kup::platform::posix
