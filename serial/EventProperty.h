#pragma once
// An event handler slot that the application may assign at any time while the event
// thread reads it: assignment and reading take a lock; the handler runs without it.
#include <mutex>
#include <utility>

namespace kup::serial {

template <class Handler>
class EventProperty {
 public:
  EventProperty& operator=(Handler handler) {
    std::lock_guard<std::mutex> guard(lock_);
    handler_ = std::move(handler);
    return *this;
  }
  Handler Get() const {
    std::lock_guard<std::mutex> guard(lock_);
    return handler_;
  }
  bool Assigned() const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<bool>(handler_);
  }

 private:
  mutable std::mutex lock_;
  Handler handler_;
};

}  // namespace kup::serial
