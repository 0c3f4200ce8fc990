#include "tools/kup-sim/PtyLine.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <system_error>

namespace kup::sim {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

PtyLine::PtyLine(std::string link) : link_(std::move(link)) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) Fail("posix_openpt");
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) Fail("grantpt/unlockpt");
  char name[128] = {};
  if (const int code = ptsname_r(master_, name, sizeof name); code != 0) {
    errno = code;
    Fail("ptsname");
  }
  path_ = name;

  // A device echoes nothing and translates nothing, even before the host sets the port up.
  termios raw{};
  if (tcgetattr(master_, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(master_, TCSANOW, &raw);
  }
  int packetMode = 1;
  if (ioctl(master_, TIOCPKT, &packetMode) != 0) Fail("TIOCPKT");

  // The master polls as hung up once the slave has been closed, but not before it was ever
  // opened; one open and close of our own puts it into the state "no host" from the start.
  const int slave = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) Fail(path_);
  close(slave);

  // While no one has the slave open the master polls as hung up at once, every time: a
  // wait on it would spin. The slave's open and close events can be waited for instead.
  watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_ < 0) Fail("inotify_init1");
  if (inotify_add_watch(watch_, path_.c_str(), IN_OPEN | IN_CLOSE) < 0) Fail("inotify_add_watch " + path_);
  present_ = !MasterHungUp();

  if (!link_.empty()) {
    struct stat st {};
    if (lstat(link_.c_str(), &st) == 0) {
      // A link left by a run that was killed may go; anything else is not ours.
      if (!S_ISLNK(st.st_mode)) {
        errno = EEXIST;
        Fail("--link " + link_);
      }
      unlink(link_.c_str());
    }
    if (symlink(path_.c_str(), link_.c_str()) != 0) {
      const int error = errno;
      link_.clear();
      errno = error;
      Fail("--link");
    }
  }
}

PtyLine::~PtyLine() {
  RemoveLink();
  if (watch_ >= 0) close(watch_);
  if (master_ >= 0) close(master_);
}

void PtyLine::RemoveLink() {
  if (link_.empty()) return;
  // Only our own link: another sim may have taken the name meanwhile.
  char target[PATH_MAX];
  const ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
  if (n >= 0 && std::string(target, std::size_t(n)) == path_) unlink(link_.c_str());
  link_.clear();
}

bool PtyLine::ReadSlaveEvents() {
  bool allClosed = false;
  char buffer[4096];
  for (ssize_t n = 0; (n = read(watch_, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      if ((event.mask & IN_OPEN) != 0) ++slaveOpens_;
      // Another program's open and close of the port while the host holds it (a second
      // updater that finds it busy) leaves one open: only the last close is the host's.
      if ((event.mask & IN_CLOSE) != 0 && slaveOpens_ > 0 && --slaveOpens_ == 0) allClosed = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
  return allClosed;
}

bool PtyLine::MasterHungUp() const {
  pollfd p{master_, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
}

void PtyLine::Prepare(std::vector<pollfd>& fds, bool wantInput, bool wantOutput) {
  fds.push_back({watch_, POLLIN, 0});
  if (present_ && master_ >= 0) {
    const short events = short((wantInput ? POLLIN : 0) | (wantOutput ? POLLOUT : 0));
    fds.push_back({master_, events, 0});
  }
}

bool PtyLine::ReadMaster(std::vector<std::uint8_t>& input) {
  bool flushed = false;
  std::uint8_t buffer[513];
  // Each read is one packet: a 0 and the host's bytes, or one byte of status.
  for (ssize_t n = 0; (n = read(master_, buffer, sizeof buffer)) > 0;) {  // EAGAIN: all read; EIO: closed
    if (buffer[0] == TIOCPKT_DATA) {
      input.insert(input.end(), buffer + 1, buffer + n);
    } else if ((buffer[0] & TIOCPKT_FLUSHREAD) != 0) {
      flushed = true;
    }
  }
  return flushed;
}

void PtyLine::Service(std::span<const pollfd> fds, std::vector<std::uint8_t>& input, LineEvents& events,
                      Clock::time_point) {
  bool masterReady = false;
  bool masterHungUp = false;
  bool slaveAllClosed = false;
  for (const pollfd& p : fds) {
    if (p.fd == watch_ && (p.revents & POLLIN) != 0) {
      slaveAllClosed = ReadSlaveEvents();
    } else if (p.fd == master_ && p.fd >= 0) {
      masterReady = (p.revents & POLLIN) != 0;
      masterHungUp = (p.revents & POLLHUP) != 0;
    }
  }
  if (master_ < 0) return;
  if (present_) {
    // What the host wrote before it closed still counts.
    if ((masterReady || masterHungUp || slaveAllClosed) && ReadMaster(input)) events.hostEmptiedInput = true;
    const bool hungUpNow = MasterHungUp();
    if (masterHungUp || hungUpNow || slaveAllClosed) {
      events.hostClosed = true;
      // A host that closes and opens again at once (a station's next run) may be back before
      // we look: the master then shows no hang-up, or only the one it had when we polled.
      // Either way this is a new open, which must not go unseen.
      present_ = !hungUpNow;
      events.hostOpened = present_;
    }
  } else if (!MasterHungUp()) {
    present_ = true;
    events.hostOpened = true;
  }
  // The hang-up is the truth; the count of opens only tells what happened between looks.
  if (!present_) slaveOpens_ = 0;
  if (present_ && slaveOpens_ == 0) slaveOpens_ = 1;
}

std::size_t PtyLine::Write(std::span<const std::uint8_t> bytes) {
  if (master_ < 0) return 0;
  const ssize_t n = write(master_, bytes.data(), bytes.size());
  return n > 0 ? std::size_t(n) : 0;
}

void PtyLine::Drop() {
  RemoveLink();
  if (master_ >= 0) close(master_);
  master_ = -1;
  present_ = false;
}

}  // namespace kup::sim
