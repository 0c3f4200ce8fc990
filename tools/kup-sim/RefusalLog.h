#pragma once
// The lines that tell of refused records. A host that floods the line with the same mistake
// would get one line for each: after a few alike in a row, they are only counted, and the
// count is told when something else comes or the run ends.
#include <string>
#include <vector>

namespace kup::sim {

class RefusalLog {
 public:
  static constexpr int Shown = 3;  // alike in a row told one by one

  // A refusal of record `record` (0: bytes between records) for `reason`, told as `line`;
  // returns the lines to say now.
  std::vector<std::string> Refused(int record, const std::string& reason, std::string line);
  // The count of those held back, if any; then it starts afresh.
  std::vector<std::string> Flush();

 private:
  std::string reason_;
  int alike_ = 0;  // refusals for reason_ in a row
  int held_ = 0;   // of them, not told
  int firstHeld_ = 0;
  int lastHeld_ = 0;
};

}  // namespace kup::sim
