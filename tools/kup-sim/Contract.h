#pragma once
// What the loader's contract asks of the host beyond each record being right in itself: one
// record outstanding at a time, the security record first, the erases in ascending chip order
// before any data, the data in table order, the end record last. A host that breaks it may
// still leave the right flash behind here, and fail on a real device; the first breach is kept.
#include <string>
#include <vector>

#include "tools/kup-sim/Loader.h"
#include "tools/kup-sim/Verdict.h"

namespace kup::sim {

class Contract {
 public:
  // With an image, "table order" is the image's own: a block of it may not come after one that
  // follows it there (blocks left out or not in the image are the verdict's to count). Without
  // one, ascending block numbers: the order of the shipped image and of every image kup-mkimage
  // builds.
  explicit Contract(const ExpectedImage* image);

  // A run begins: nothing received yet.
  void StartRun();
  // Record `record` began on the line before the answer to the record before it had gone out.
  void SentEarly(int record);
  // A record read whole, accepted or not, in the order received.
  void Received(const Reply& reply);

  // The first breach of this run, "record 3 (erase of chip 2) ..."; empty when there was none.
  const std::string& Breach() const { return breach_; }

 private:
  enum class Phase { Start, Security, Erase, Data, End };

  void Break(const Reply& reply, const std::string& what);

  std::vector<int> place_;  // of each block in the image, -1 for one it does not hold; empty: no image
  Phase phase_ = Phase::Start;
  int lastChip_ = 0;
  int lastBlock_ = -1;  // the latest block sent that counts for the order
  std::string breach_;
};

}  // namespace kup::sim
