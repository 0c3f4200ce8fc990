// libFuzzer's entry for one target, chosen when the fuzzer is built (KUP_FUZZ_TARGET).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kup::fuzz::KUP_FUZZ_TARGET(kup::fuzz::Input(data, size));
  return 0;
}
