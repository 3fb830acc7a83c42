#pragma once
// The temporary file through which a module reaches the player, which loads modules by name.
// It is always a file of this run's own: created new, never opened over something already there,
// and removed by name only when this run made it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/pc.hpp"

namespace halcyone {

inline constexpr std::string_view kTemporaryModuleName = "halcyone.tmp";

// The names tried in turn: "halcyone.tmp", then "halc0001.tmp" to "halcffff.tmp", so that runs
// side by side in one directory, or a file of the user's by that name, never share a file.
std::optional<std::string> temporary_module_name(std::uint32_t attempt);

class TemporaryModule {
 public:
  explicit TemporaryModule(pc::Pc& pc) : pc_(pc) {}
  TemporaryModule(const TemporaryModule&) = delete;
  TemporaryModule& operator=(const TemporaryModule&) = delete;
  // Whatever ends the run, the file this run made does not outlive it.
  ~TemporaryModule();

  // Creates the first free name; nothing when none can be made (the directory is not writable,
  // or every name is taken).
  std::optional<std::uint16_t> create();
  void close();
  void remove();
  // The name of the file this run made, while it exists.
  const std::string& name() const { return name_; }
  bool exists() const { return !name_.empty(); }

 private:
  pc::Pc& pc_;
  std::optional<std::uint16_t> handle_;
  std::string name_;
};

}  // namespace halcyone
