#pragma once
// Raised when an asset cannot be made to the pack's layout (content too detailed for its byte
// count, a length no encoding reaches): the build stops rather than write a wrong pack.
#include <stdexcept>

namespace halcyone::content {

class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace halcyone::content
