// The running program as Linux's /proc tells it.
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/RunningProgram.h"

namespace kup::platform {

namespace fs = std::filesystem;

std::string ExecutableDir() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.parent_path().string();
}

std::string ExecutablePath() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
}

std::string RunningProgram() {
  // The open file of this process, not the name it had: exec of it starts the same program.
  return access("/proc/self/exe", X_OK) == 0 ? "/proc/self/exe" : ExecutablePath();
}

void SetProcessName(const std::string& name) { prctl(PR_SET_NAME, name.c_str(), 0, 0, 0); }

}  // namespace kup::platform
