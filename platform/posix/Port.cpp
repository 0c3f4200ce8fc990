/*
 * Counts the calls at work on each open port, so that a close can take the port out of the table
 * and then wait for them to leave. Use adds to the count; the end of its PortUse takes one away
 * and wakes whoever waits on changed.
 */
#include "platform/posix/Port.h"

#include "platform/posix/WakeUp.h"

namespace kup::platform::posix {

void PortState::Wake() const { SignalWakeUp(wakeFd); }

PortUse::~PortUse() {
  // Empty after a move or for an unknown handle: nothing was counted here.
  if (!state_) {
    return;
  }
  {
    std::lock_guard lock(state_->mutex);
    --state_->users;
  }
  state_->changed.notify_all();
}

void PortTable::Add(Handle handle, std::shared_ptr<PortState> state) {
  std::lock_guard lock(mutex_);
  ports_[handle] = std::move(state);
}

PortUse PortTable::Use(Handle handle) {
  std::lock_guard lock(mutex_);
  const auto found = ports_.find(handle);
  if (found == ports_.end()) {
    return PortUse();
  }
  // Counted while the table is locked, so Remove cannot slip in between.
  std::lock_guard stateLock(found->second->mutex);
  ++found->second->users;
  return PortUse(found->second);
}

std::shared_ptr<PortState> PortTable::Remove(Handle handle) {
  std::lock_guard lock(mutex_);
  const auto found = ports_.find(handle);
  if (found == ports_.end()) {
    return nullptr;
  }
  std::shared_ptr<PortState> state = std::move(found->second);
  ports_.erase(found);
  return state;
}

}  // namespace kup::platform::posix
