#pragma once
// Content generated with floating point must come out as the same bytes on every build. Plain
// IEEE arithmetic and sqrt are exact and repeatable; fused multiply-adds (which a compiler may
// form when it targets a newer processor) are not, so they are switched off in every file that
// includes this one first. Transcendental functions come from content_math.hpp, not libm.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif
