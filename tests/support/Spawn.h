#pragma once
// Runs a program for a test with its standard output and error captured, with a hang guard.
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace kup::test {

class Spawn {
 public:
  // Starts program; env entries are added to (or replace) the test's environment.
  Spawn(const std::string& program, const std::vector<std::string>& args,
        const std::map<std::string, std::string>& env = {});
  ~Spawn();  // kills a child still running
  Spawn(const Spawn&) = delete;
  Spawn& operator=(const Spawn&) = delete;

  // The first line of standard output (without its end), waiting at most the bound.
  std::string ReadLine(std::chrono::milliseconds bound = std::chrono::seconds(10));
  void Signal(int signal);
  // Waits for the end, collecting all output; -1 when the bound passed (the child is killed).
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
