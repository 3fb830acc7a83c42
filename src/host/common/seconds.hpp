#pragma once
// Machine seconds on the command line of every host.
#include <optional>
#include <string_view>

#include "pc/costs.hpp"

namespace halcyone::host {

// Seconds with up to nine decimals ("20", "1.5") as nanoseconds; nothing when malformed.
std::optional<pc::Nanos> parse_seconds(std::string_view text);

}  // namespace halcyone::host
