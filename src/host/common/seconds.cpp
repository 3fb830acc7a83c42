/*
 * Converts between nanoseconds and decimal seconds in integer arithmetic alone, so no digit is
 * lost to floating-point rounding.
 */
#include "host/common/seconds.hpp"

#include <cstdint>
#include <cstdio>

namespace halcyone::host {

std::string exact_seconds(pc::Nanos t) {
  char text[40];
  std::snprintf(text, sizeof text, "%lld.%09lld", static_cast<long long>(t / 1'000'000'000),
                static_cast<long long>(t % 1'000'000'000));
  return text;
}

std::optional<pc::Nanos> parse_seconds(std::string_view text) {
  const auto dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  if (whole.empty() || fraction.size() > 9) return std::nullopt;
  if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
  // The cap of 1'000'000'000 seconds keeps the product below near 10^18, which fits in 64 signed
  // bits.
  const auto seconds = parse_number<std::int64_t>(whole, 0, 1'000'000'000);
  if (!seconds) return std::nullopt;
  std::int64_t nanos = 0;
  if (!fraction.empty()) {
    const auto digits = parse_number<std::int64_t>(fraction, 0, 999'999'999);
    if (!digits) return std::nullopt;
    nanos = *digits;
    // Pads the fraction to nine places: "1.5" reads 5 and scales it to 500000000, while "1.05"
    // gives 50000000.
    for (std::size_t i = fraction.size(); i < 9; ++i) nanos *= 10;
  }
  return *seconds * 1'000'000'000 + nanos;
}

}  // namespace halcyone::host
