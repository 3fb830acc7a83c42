/*
 * Gives a run a file of its own by trying names in turn until DOS creates one that did not exist.
 * name_ is set from that creation until remove(), and handle_ until close(). Both calls do nothing
 * once their field is empty, so create() and the destructor can make them at any time.
 */
#include "startup/temporary_module.hpp"

#include <cstdio>

namespace halcyone {

namespace {
constexpr std::uint32_t kOtherNames = 0xFFFF;
}  // namespace

std::optional<std::string> temporary_module_name(std::uint32_t attempt) {
  if (attempt == 0) return std::string(kTemporaryModuleName);
  if (attempt > kOtherNames) return std::nullopt;
  char name[16];
  // Four hex digits keep the name in DOS's 8.3 form: attempt 26 gives "halc001a.tmp", 12
  // characters and a terminator in 16 bytes.
  std::snprintf(name, sizeof name, "halc%04x.tmp", static_cast<unsigned>(attempt));
  return std::string(name);
}

TemporaryModule::~TemporaryModule() {
  close();
  remove();
}

std::optional<std::uint16_t> TemporaryModule::create() {
  close();
  remove();
  for (std::uint32_t attempt = 0;; ++attempt) {
    const auto name = temporary_module_name(attempt);
    if (!name) return std::nullopt;
    const auto created = pc_.files().create_new(*name);
    if (created.handle) {
      handle_ = created.handle;
      name_ = *name;
      return handle_;
    }
    // Only a taken name is worth another try; anything else fails for every name alike.
    if (created.error != pc::kDosFileExists) return std::nullopt;
  }
}

void TemporaryModule::close() {
  if (handle_) pc_.files().close(*handle_);
  handle_.reset();
}

void TemporaryModule::remove() {
  if (!name_.empty()) pc_.files().remove(name_);
  name_.clear();
}

}  // namespace halcyone
