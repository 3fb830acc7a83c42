// The effects over an arbitrary share, all the way: after the refreshes the input asks for, the
// music position goes to the effect's end and the effect must return within its run-out, with
// its share read and its memory given back.
#include "effect_run.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halcyone::fuzz::enter_effect_sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  halcyone::fuzz::run_effect(data, size, halcyone::fuzz::Ending::at_the_end);
  return 0;
}
