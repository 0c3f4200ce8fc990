#include <windows.h>

#include <algorithm>

#include "platform/CommandLine.h"
#include "platform/LineSplitter.h"
#include "platform/Process.h"

namespace kup::platform {

namespace {

// How long a child asked to end (its input closed) has for its clean-up before it is ended
// outright: a port's clean-up is a break cleared and a close, well under this.
constexpr DWORD CleanUpMs = 10000;

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string LastErrorText(const std::string& what) {
  const DWORD code = GetLastError();
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = text != nullptr ? text : "error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return what + ": " + message;
}

void CloseIfOpen(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

}  // namespace

struct ChildProcess::State {
  HANDLE process = nullptr;
  HANDLE job = nullptr;
  HANDLE out = nullptr;  // our end of the child's standard output
  HANDLE in = nullptr;   // our end of its standard input
  LineSplitter lines;
  int status = -1;
  bool errorsWithOutput = false;
};

ChildProcess::ChildProcess() : state_(std::make_unique<State>()) {}

ChildProcess::~ChildProcess() {
  if (state_->process != nullptr) {
    Terminate();
    // The last resort for a child that does not end when asked.
    if (WaitForSingleObject(state_->process, CleanUpMs) == WAIT_TIMEOUT) TerminateProcess(state_->process, 1);
    Wait();
  }
  CloseIfOpen(state_->out);
  CloseIfOpen(state_->in);
  CloseIfOpen(state_->job);
}

// Only the simulator needs it, and it is a POSIX program.
bool ChildProcess::ShareData(const std::vector<std::uint8_t>&, std::string&, std::string& error) {
  error = "the simulator runs on Linux only";
  return false;
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string& error) {
  // Our ends are not inherited: a sibling started later must not hold this child's input, or
  // its end would never come. The child's ends are, for this start only.
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr, errorCopy = nullptr;
  auto closeAll = [&] {
    for (HANDLE* handle : {&outRead, &outWrite, &inRead, &inWrite, &errorCopy}) CloseIfOpen(*handle);
  };
  if (!CreatePipe(&outRead, &outWrite, &inherited, 0) || !CreatePipe(&inRead, &inWrite, &inherited, 0)) {
    error = LastErrorText("CreatePipe");
    closeAll();
    return false;
  }
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  // Our standard error is the child's, as on Linux; NUL where we have none. Or its output's
  // pipe, where its errors are to be read with its output.
  HANDLE ourError = state_->errorsWithOutput ? outWrite : GetStdHandle(STD_ERROR_HANDLE);
  if (ourError == nullptr || ourError == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), ourError, GetCurrentProcess(), &errorCopy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    errorCopy =
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
  }

  // The child is in a job that ends whatever is left in it once the last handle to the job is
  // gone. The child holds one itself: if we are killed it still gets its clean-up (its input
  // ends), and what it started goes with it when it ends.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    SetHandleInformation(job, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = errorCopy;
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::wstring commandLine = Wide(QuoteCommandLine(all));
  PROCESS_INFORMATION started = {};
  const BOOL ok = CreateProcessW(Wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                 nullptr, nullptr, &startup, &started);
  if (!ok) {
    error = LastErrorText(program);
    closeAll();
    CloseIfOpen(job);
    return false;
  }
  // Best effort: a system without nested jobs leaves the child outside, as on Linux a child
  // of a child that outlives it.
  if (job != nullptr) {
    AssignProcessToJobObject(job, started.hProcess);
    SetHandleInformation(job, HANDLE_FLAG_INHERIT, 0);
  }
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  CloseIfOpen(outWrite);
  CloseIfOpen(inRead);
  CloseIfOpen(errorCopy);
  state_->process = started.hProcess;
  state_->job = job;
  state_->out = outRead;
  state_->in = inWrite;
  return true;
}

bool ChildProcess::WriteInput(std::span<const std::uint8_t> data, std::string& error) {
  if (state_->in == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    error = LastErrorText("WriteFile");
    return false;
  }
  for (std::size_t done = 0; done < data.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 20));
    DWORD n = 0;
    if (!WriteFile(state_->in, data.data() + done, chunk, &n, nullptr) || n == 0) {
      error = LastErrorText("WriteFile");
      return false;
    }
    done += n;
  }
  return true;
}

void ChildProcess::ErrorsWithOutput() { state_->errorsWithOutput = true; }

bool ChildProcess::ReadLine(std::string& line) {
  for (;;) {
    if (state_->lines.Next(line)) return true;
    if (state_->out == nullptr) return state_->lines.Rest(line);
    char chunk[256];
    DWORD n = 0;
    if (!ReadFile(state_->out, chunk, sizeof chunk, &n, nullptr) || n == 0) {
      CloseIfOpen(state_->out);
      continue;
    }
    state_->lines.Append(chunk, n);
  }
}

int ChildProcess::Wait() {
  if (state_->process == nullptr) return state_->status;
  WaitForSingleObject(state_->process, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(state_->process, &code);
  CloseIfOpen(state_->process);
  state_->status = static_cast<int>(code);
  return state_->status;
}

// A child of ours takes the end of its input as its cancel, as at Ctrl-C.
void ChildProcess::Terminate() { CloseInput(); }

// The status a process killed on Linux has (128 + SIGKILL), so that a line's record reads alike.
void ChildProcess::Kill() {
  if (state_->process != nullptr) TerminateProcess(state_->process, 137);
}

void ChildProcess::CloseInput() { CloseIfOpen(state_->in); }

}  // namespace kup::platform
