#pragma once
// The last resort of a program's main: an exception that nothing before caught ends the
// program with one line that says it and a status of the program's own, never with an abort.
#include <cstdio>
#include <exception>

namespace kup::platform {

// run() to its end; should it throw, "PROGRAM: WHAT" on standard error (and to said, where
// given) and status.
template <class Run, class Said>
int RunToTheEnd(const char* program, int status, Run&& run, Said&& said) noexcept {
  const char* what = "an unknown exception";
  try {
    return run();
  } catch (const std::exception& e) {
    what = e.what();
    std::fprintf(stderr, "%s: %s\n", program, what);
    said(what);
  } catch (...) {
    std::fprintf(stderr, "%s: %s\n", program, what);
    said(what);
  }
  return status;
}

template <class Run>
int RunToTheEnd(const char* program, int status, Run&& run) noexcept {
  return RunToTheEnd(program, status, static_cast<Run&&>(run), [](const char*) {});
}

}  // namespace kup::platform
