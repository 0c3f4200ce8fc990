#pragma once
// A pseudo-terminal for the serial backend to open: the test holds the master side and
// plays the device; the backend opens the slave as its port.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace kup::platform::test {

class PtyPair {
 public:
  PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    char name[128] = {};
    if (ptsname_r(master_, name, sizeof name) != 0) {
      throw std::runtime_error("no pseudo-terminal name");
    }
    slavePath_ = name;
  }
  ~PtyPair() { CloseMaster(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  int Master() const { return master_; }

  // Hangs up the line, as an unplugged adapter would.
  void CloseMaster() {
    if (master_ >= 0) {
      close(master_);
      master_ = -1;
    }
  }

  void Send(const std::string& bytes) const {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else {
        pollfd fds{master_, POLLOUT, 0};
        poll(&fds, 1, 100);
      }
    }
  }

  // What the port sent, until count bytes came or the bound passed.
  std::string Receive(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(5)) const {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd fds{master_, POLLIN, 0};
      if (poll(&fds, 1, 20) > 0 && (fds.revents & POLLIN) != 0) {
        char buffer[512];
        const ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - got.size()));
        if (n > 0) {
          got.append(buffer, static_cast<std::size_t>(n));
        }
      }
    }
    return got;
  }

 private:
  int master_ = -1;
  std::string slavePath_;
};

// Points KUP_COM<number> at a device for the life of the object.
class ComAlias {
 public:
  ComAlias(int number, const std::string& device)
      : variable_("KUP_COM" + std::to_string(number)), name_("COM" + std::to_string(number)) {
    setenv(variable_.c_str(), device.c_str(), 1);
  }
  ~ComAlias() { unsetenv(variable_.c_str()); }
  ComAlias(const ComAlias&) = delete;
  ComAlias& operator=(const ComAlias&) = delete;

  const std::string& Name() const { return name_; }

 private:
  std::string variable_;
  std::string name_;
};

}  // namespace kup::platform::test
