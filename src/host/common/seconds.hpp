#pragma once
// Numbers and machine seconds on the command line of every host.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "pc/costs.hpp"

namespace halcyone::host {

// A whole number in [least, most], written in full; nothing otherwise.
template <class T>
std::optional<T> parse_number(std::string_view text, T least, T most) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < least || value > most) {
    return std::nullopt;
  }
  return value;
}

// Machine time as seconds with all nine decimals ("14.281213138"), so that it reads back exactly:
// for recordings, and for ffmpeg's cuts and durations.
std::string exact_seconds(pc::Nanos t);

// Seconds with up to nine decimals ("20", "1.5") as nanoseconds; nothing when malformed.
std::optional<pc::Nanos> parse_seconds(std::string_view text);

}  // namespace halcyone::host
