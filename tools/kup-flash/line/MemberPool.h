#pragma once
// The members of a gang or a station: a kup-flash process per port, so that a failure or a
// crash on one port touches no other. The pool starts them, hands each the image checked,
// reads what each says on a thread of its own, passes the process's cancel on to every one
// (and kills one that does not end within a bound of it), and awaits them. Each run's outcome
// and each member's end are handed over to the thread that runs the pool, one at a time, in the
// order they came: that is where they are concluded and recorded.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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

// How long members have to end after the cancel was passed on; one that has not (it was
// stopped, or hangs) is killed.
inline constexpr auto CancelBound = std::chrono::seconds(10);

// What is known of the run a member has under way, from what it said as it went: all a record
// can say of a member that ends without the run's outcome.
struct RunSoFar {
  bool started = false;
  std::chrono::system_clock::time_point start{};
  std::uint16_t chipsErased = 0;
  int acknowledged = 0;  // records, as its progress said
};

// How a member's process ended.
struct MemberEnd {
  int status = 0;                              // its exit status, or 128 + the signal that ended it
  RunSoFar soFar;                              // its run under way, where it had one
  bool stuck = false;                          // killed for not ending within CancelBound of the cancel
  std::chrono::system_clock::time_point at{};  // when it was seen to end
};

// The outcome of a run whose member ended without one (it crashed, was killed, or was stuck at
// the cancel): failed, with the member's status where that says more (a stuck one's is the
// cancel's), and what is known of the run: its start, its length to the member's end, the
// chips erased and the records acknowledged.
PortOutcome EndedWithoutResult(const std::string& port, const MemberEnd& end);

// The names the table, the display and the report give the members: the ports as given, or
// sim1, sim2, ... for simulated devices.
std::vector<std::string> MemberLabels(const Options& options);

class MemberPool {
 public:
  // What the members say and how they end, all told from the thread that runs the pool.
  class Listener {
   public:
    virtual ~Listener() = default;
    // A member could not be started (or the cancel came first): why, as its outcome.
    virtual void NotStarted(std::size_t member, PortOutcome outcome) = 0;
    // Progress (only where it comes to another whole percent, all a bar or a line can show,
    // or to the end), a log line or an error message (never an outcome).
    virtual void Message(std::size_t member, const MemberMessage& message) = 0;
    // A line of the member that is not the protocol's (what a member that went wrong wrote),
    // or the pool's own word about the member.
    virtual void Said(std::size_t member, const std::string& text) = 0;
    // A run's outcome, as the member sent it.
    virtual void Outcome(std::size_t member, PortOutcome outcome) = 0;
    // The member's process ended, after everything it said.
    virtual void Ended(std::size_t member, const MemberEnd& end) = 0;
    // A moment passed while the members run.
    virtual void Tick() {}
  };

  MemberPool(const Options& options, const std::vector<std::string>& labels, Listener& listener);
  ~MemberPool();
  MemberPool(const MemberPool&) = delete;
  MemberPool& operator=(const MemberPool&) = delete;

  // Starts every member, hands each the image, and awaits every one. On the thread that lives
  // to the end (Linux ends a child with the thread that started it).
  void Run(const FlashImage& image);

  // From Ended: a new member for the port of one that ended, handed the image; false (said)
  // where it cannot be started.
  bool Restart(std::size_t member);

  // The device behind member i's port, for a record of a member that said none; empty for a
  // simulated one.
  std::string DeviceOf(std::size_t member) const;

 private:
  struct Member {
    std::unique_ptr<platform::ChildProcess> child;
    bool running = false;  // started, and not yet concluded
    bool stuck = false;    // killed for not ending within CancelBound of the cancel
    RunSoFar soFar;
    int shownPercent = -1;  // of the progress told
    std::thread reader;
  };
  // What a reader hands over to the pool's thread.
  struct Event {
    enum class Kind { Message, Said, Ended } kind;
    std::size_t member;
    MemberMessage message;  // Message
    std::string text;       // Said
  };

  bool Start(std::size_t i, std::string& error);
  void HandOverImage(Member& member);
  void Read(std::size_t i);
  void HandOver(Event event);
  void Tell(Event& event);
  void AwaitEveryMember();
  void PassOnTheCancel(bool& passed, std::chrono::steady_clock::time_point& passedAt);
  void Conclude(std::size_t i);

  const Options& options_;
  const std::vector<std::string>& labels_;
  Listener& listener_;
  const FlashImage* image_ = nullptr;
  std::string program_;
  std::vector<std::unique_ptr<Member>> members_;
  std::mutex lock_;  // guards what the readers hand over
  std::condition_variable eventsChanged_;
  std::deque<Event> events_;
  std::size_t running_ = 0;  // members started and not yet concluded
};

}  // namespace kup::flash
