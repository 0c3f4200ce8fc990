#pragma once
// The members of a gang or a station: a kup-flash process per port, so that a failure or a
// crash on one port touches no other. The pool starts them, hands each the image checked,
// reads what each says on a thread of its own, passes the process's cancel on to every one,
// and awaits them, concluding each as it ends.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MemberProtocol.h"
#include "Options.h"
#include "Outcome.h"
#include "platform/Process.h"
#include "single/FlashImage.h"

namespace kup::flash {

// What is known of the run a member has under way, from what it said as it went: all a record
// can say of a member that ends without the run's outcome.
struct RunSoFar {
  int acknowledged = 0;  // records, as its progress said
};

// The outcome of a run whose member ended without one (it crashed, or was killed): failed, with
// the member's status where that says more, and what is known of the run.
PortOutcome EndedWithoutResult(const std::string& port, int status, const RunSoFar& soFar);

// The names the table, the display and the report give the members: the ports as given, or
// sim1, sim2, ... for simulated devices.
std::vector<std::string> MemberLabels(const Options& options);

class MemberPool {
 public:
  // What the members say and how they end. Message and Said come from the members' reader
  // threads; NotStarted, Ended and Tick from the thread that runs the pool.
  class Listener {
   public:
    virtual ~Listener() = default;
    // A member could not be started (or the cancel came first): why, as its outcome.
    virtual void NotStarted(std::size_t member, PortOutcome outcome) = 0;
    virtual void Message(std::size_t member, const MemberMessage& message) = 0;
    // A line of the member that is not the protocol's: what a member that went wrong wrote.
    virtual void Said(std::size_t member, const std::string& text) = 0;
    // The member's process ended with status, after everything it said; soFar is its run
    // under way, where it had one.
    virtual void Ended(std::size_t member, int status, const RunSoFar& soFar) = 0;
    // A moment passed while the members run.
    virtual void Tick() {}
  };

  MemberPool(const Options& options, const std::vector<std::string>& labels, Listener& listener);
  ~MemberPool();
  MemberPool(const MemberPool&) = delete;
  MemberPool& operator=(const MemberPool&) = delete;

  // Starts every member, hands each the image, and awaits every one: each is concluded as it
  // ends, and the process's cancel is passed on to all once. On the thread that lives to the
  // end (Linux ends a child with the thread that started it).
  void Run(const FlashImage& image);

  // The device behind member i's port, for a record of a member that said none; empty for a
  // simulated one.
  std::string DeviceOf(std::size_t i) const;

 private:
  struct Member {
    platform::ChildProcess child;
    bool started = false;
    RunSoFar soFar;  // guarded by lock_
    std::thread reader;
  };

  void Start();
  void HandOverImage(const FlashImage& image);
  void Read(std::size_t i);
  void AwaitEveryMember();
  void Conclude(std::size_t i);

  const Options& options_;
  const std::vector<std::string>& labels_;
  Listener& listener_;
  std::vector<std::unique_ptr<Member>> members_;
  std::mutex lock_;  // guards what the readers learn, and the members that ended
  std::condition_variable endedChanged_;
  std::deque<std::size_t> ended_;
  std::size_t running_ = 0;  // members started and not yet concluded
};

}  // namespace kup::flash
