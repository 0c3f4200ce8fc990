#pragma once
// The line-event mask and wait of one open Windows port, over a driver that may lack the
// modem lines. Such a driver (Wine's on a pseudo-terminal, some virtual ports) refuses a
// wait whose mask holds a modem event (CTS, DSR, RLSD, RING) with "not supported", and
// Wine's also gives up every wait on such a line after a few milliseconds, "aborted". The
// serial component asks for all its events in one mask: on such a line it would get no
// event at all and a failure report on every open.
//
// So: once the driver refuses the modem events, they are left out of the port's mask for
// as long as the port is open (they can never occur there); and a wait the driver gave up
// by itself on a line without modem lines is begun again after a pause, until an event
// comes, the mask changes or the port closes. A wait the driver ends with no event, though
// nobody changed the mask, is begun again the same way (Wine may hand our own reduction of
// the mask to the next wait). Anything else is the system's answer, passed on as it is. No
// OS header here: the system's calls come through a Driver.
//
// The pause starts short and doubles with every wait given up in a row, up to a longest
// pause: under Wine each wait begun costs the process a new thread, and a silent line would
// otherwise keep it busy with twenty of them a second. An event, or a mask change, starts
// the next wait with the short pause again.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kup::platform {

class CommEventWait {
 public:
  // The system's calls on the port; each returns 0 or the system's error code.
  class Driver {
   public:
    virtual std::uint32_t SetMask(std::uint32_t mask) = 0;
    virtual std::uint32_t Wait(std::uint32_t& events) = 0;
    // 0 when the line's modem status can be read.
    virtual std::uint32_t ModemStatus() = 0;

   protected:
    ~Driver() = default;
  };

  // The system's codes for "not supported" and "aborted".
  struct Codes {
    std::uint32_t notSupported = 0;
    std::uint32_t aborted = 0;
  };

  // The events that need modem lines.
  static constexpr std::uint32_t ModemEvents = 0x0008 | 0x0010 | 0x0020 | 0x0100;  // CTS DSR RLSD RING

  CommEventWait(Codes codes, std::chrono::milliseconds retryPause, std::chrono::milliseconds longestPause);

  // The pause before the wait is begun again after `givenUp` waits in a row were given up
  // by the driver (1 for the first).
  static std::chrono::milliseconds PauseAfter(int givenUp, std::chrono::milliseconds retryPause,
                                              std::chrono::milliseconds longestPause);

  // Sets the mask, without the modem events once the line is known to lack them.
  std::uint32_t SetMask(Driver& driver, std::uint32_t mask);

  // Waits for an event of the mask: 0 with the events, 0 with no events when the mask was
  // changed meanwhile, or the system's code of a failed wait. (A wait that fails because
  // the port closed gives the "aborted" code.)
  std::uint32_t Wait(Driver& driver, std::uint32_t& events);

  // The port is being closed: a wait that is pausing ends.
  void Close();

  // True once the line is known to have no modem lines.
  bool Modemless() const;

 private:
  bool LacksModemLines(Driver& driver);

  const Codes codes_;
  const std::chrono::milliseconds retryPause_;
  const std::chrono::milliseconds longestPause_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint32_t requested_ = 0;  // the mask as the caller set it
  std::uint64_t changes_ = 0;    // how often the caller set it
  bool modemless_ = false;
  bool closed_ = false;
};

}  // namespace kup::platform
