/*
 * Keeps a table of events that threads set and wait on by handle. Wait, Set and Reset look the
 * handle up under the table's lock, then work under the event's own lock, so a long wait holds up
 * no other event. The shared_ptr from Find keeps the event alive for a call in progress even when
 * Close erases it.
 */
#include "platform/posix/Events.h"

#include <chrono>

namespace kup::platform::posix {

EventHandle EventTable::Create(bool manualReset, bool initialState) {
  auto event = std::make_shared<Event>();
  event->manualReset = manualReset;
  event->state = initialState;
  // The handle is the event's address, unique while it lives.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const auto handle = reinterpret_cast<EventHandle>(event.get());
  std::lock_guard lock(mutex_);
  events_.emplace(handle, std::move(event));
  return handle;
}

std::shared_ptr<EventTable::Event> EventTable::Find(EventHandle event) {
  std::lock_guard lock(mutex_);
  const auto found = events_.find(event);
  return found == events_.end() ? nullptr : found->second;
}

std::uint32_t EventTable::Wait(EventHandle handle, std::uint32_t milliseconds) {
  const std::shared_ptr<Event> event = Find(handle);
  if (!event) {
    return WAIT_FAILED;
  }
  std::unique_lock lock(event->mutex);
  const auto isSet = [&] { return event->state; };
  // A time-out of 0 only asks for the state now: wait_for checks it and returns at once.
  if (milliseconds == INFINITE) {
    event->signalled.wait(lock, isSet);
  } else if (!event->signalled.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet)) {
    return WAIT_TIMEOUT;
  }
  if (!event->manualReset) {
    event->state = false;  // an auto-reset event lets exactly one waiter through
  }
  return WAIT_OBJECT_0;
}

bool EventTable::Set(EventHandle handle) {
  const std::shared_ptr<Event> event = Find(handle);
  if (!event) {
    return false;
  }
  {
    // Changed under the event's lock, so a waiter that has just found it false cannot miss the
    // notify before it sleeps.
    std::lock_guard lock(event->mutex);
    event->state = true;
  }
  // One waiter is enough for an auto-reset event: it clears the state again as it leaves.
  if (event->manualReset) {
    event->signalled.notify_all();
  } else {
    event->signalled.notify_one();
  }
  return true;
}

bool EventTable::Reset(EventHandle handle) {
  const std::shared_ptr<Event> event = Find(handle);
  if (!event) {
    return false;
  }
  std::lock_guard lock(event->mutex);
  event->state = false;
  return true;
}

bool EventTable::Close(EventHandle handle) {
  std::lock_guard lock(mutex_);
  return events_.erase(handle) != 0;
}

}  // namespace kup::platform::posix
