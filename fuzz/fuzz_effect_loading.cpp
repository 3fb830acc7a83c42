// The effects' loading and first frames over an arbitrary share: every run stops after the
// refreshes its input asks for, unwound by the host as a closed window would, or ends earlier
// when the data ends the effect. The whole way to an effect's end (for some a hundred frames and
// a fade) has a target of its own, fuzz_effect_ending, so that this one can explore.
#include "effect_run.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halcyone::fuzz::enter_effect_sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  halcyone::fuzz::run_effect(data, size, halcyone::fuzz::Ending::after_the_first_frames);
  return 0;
}
