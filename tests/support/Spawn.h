#pragma once
// Runs a program for a test with its standard output and error captured, with a hang guard.
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kup::test {

class Spawn {
 public:
  // Starts program with standard input from /dev/null; env entries are added to (or replace)
  // the test's environment. The descriptors in closed (0, 1, 2) are closed in the program, as
  // a shell or a supervisor may start it; the others of 1 and 2 are pipes to us.
  // With ownGroup the program leads a process group of its own, as a shell starts a job.
  Spawn(const std::string& program, const std::vector<std::string>& args,
        const std::map<std::string, std::string>& env = {}, const std::set<int>& closed = {}, bool ownGroup = false);
  ~Spawn();  // kills a child still running
  Spawn(const Spawn&) = delete;
  Spawn& operator=(const Spawn&) = delete;

  // The first line of standard output (stream 1) or error (2) without its end, waiting at
  // most the bound; empty at the stream's end or after the bound.
  std::string ReadLine(std::chrono::milliseconds bound = std::chrono::seconds(10), int stream = 1);
  // Our end of standard output (1) or error (2) goes: the program's next write there finds
  // no reader.
  void CloseReader(int stream);
  void Signal(int signal);
  // To the program's whole process group (ownGroup), as Ctrl-C on a terminal does.
  void SignalGroup(int signal);
  // Waits for the end, collecting all output; the exit status, 128 + signal, or -1 when the
  // bound passed (the child is killed).
  int Wait(std::chrono::milliseconds bound = std::chrono::seconds(60));
  int Pid() const { return pid_; }

  std::string out;  // everything after the lines taken by ReadLine
  std::string err;

 private:
  bool Pump(std::chrono::milliseconds bound);
  int pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  int status_ = -1;
};

// Runs a program to its end.
struct Ran {
  int code;
  std::string out;
  std::string err;
};
Ran RunToEnd(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env = {},
             std::chrono::milliseconds bound = std::chrono::seconds(60));

}  // namespace kup::test
