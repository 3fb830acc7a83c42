#pragma once
// A broken expectation in a fuzz target: say what and where, then abort so that libFuzzer keeps
// the input that showed it.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: expectation failed: %s\n", __FILE__, __LINE__,         \
                   #condition);                                                            \
      std::abort();                                                                        \
    }                                                                                      \
  } while (false)
