#pragma once
// A child program whose standard output we read line by line; its standard error is ours, and
// its standard input a pipe from us that ends when we close it or end. The child ends with
// this process however this process ends (a child left running would hold what it opened for
// good).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kup::platform {

class ChildProcess {
 public:
  ChildProcess();
  ~ChildProcess();  // ends a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Hands data to the child as a file it reads by the name given in childPath, which is
  // valid in the child only. Nothing is put on disk, so nothing is left behind. Before Start.
  bool ShareData(const std::vector<std::uint8_t>& data, std::string& childPath, std::string& error);
  // Before Start: the child's standard error goes where its output goes, so that what it says
  // there is read here line by line too, in the order it was written.
  void ErrorsWithOutput();
  // Starts program with args; false with a message in error when it cannot. Linux ends the
  // child when the thread that started it ends: start it from the main thread.
  bool Start(const std::string& program, const std::vector<std::string>& args, std::string& error);
  // Writes data whole to the child's standard input, which stays open; false with the
  // system's text in error when the child is gone or the input was closed. Blocks while the
  // child does not read.
  bool WriteInput(std::span<const std::uint8_t> data, std::string& error);
  // The next line of the child's standard output (LineSplitter's rule); false at its end.
  bool ReadLine(std::string& line);
  // Waits for the child; its exit status, or 128 + signal.
  int Wait();
  // Asks the child to end in a way it can clean up after: SIGTERM on Linux; on Windows its
  // input ends (CloseInput).
  void Terminate();
  // Ends the child at once, without its clean-up: for one that did not end when asked (one
  // stopped, or hung). SIGKILL on Linux (status 137); TerminateProcess on Windows.
  void Kill();
  // Ends the child's standard input: a child that takes that as its cancel cleans up and ends.
  void CloseInput();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kup::platform
