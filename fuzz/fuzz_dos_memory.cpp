// The DOS allocator under arbitrary call sequences on an arena of arbitrary place and size:
// allocate, free and resize with any counts and segments, and the owning-block lookup the XMS
// driver relies on, with any address and length.
//
// A model of the blocks says what every call must answer: first fit in address order, the
// largest free block on a refusal, growth only into the free space behind a block, and which
// block (if any) holds a byte range. Blocks never overlap and never leave the arena.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"
#include "pc/dos.hpp"

namespace {

using halcyone::pc::DosMemory;

constexpr std::uint32_t kArenaEnd = 0xA000;  // the video memory
constexpr int kMaxCalls = 128;

struct Model {
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  std::map<std::uint32_t, std::uint32_t> blocks;  // segment -> paragraphs

  // The gaps between blocks, in address order, as (start, size).
  template <typename F>
  void each_gap(F&& f) const {
    std::uint32_t at = first;
    for (const auto& [segment, paragraphs] : blocks) {
      f(at, segment - at);
      at = segment + paragraphs;
    }
    f(at, end - at);
  }

  std::optional<std::pair<std::uint32_t, std::uint32_t>> owner(std::uint64_t linear,
                                                               std::uint64_t count) const {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> found;
    for (const auto& [segment, paragraphs] : blocks) {
      const std::uint64_t start = std::uint64_t{segment} * 16;
      if (linear >= start && linear + count <= start + std::uint64_t{paragraphs} * 16) {
        found = std::pair{static_cast<std::uint32_t>(start), paragraphs * 16};
      }
    }
    return found;
  }
};

std::uint16_t pick_segment(const Model& model, halcyone::fuzz::FuzzInput& in) {
  const std::uint8_t how = in.u8();
  if (how % 4 != 0 && !model.blocks.empty()) {
    auto it = model.blocks.begin();
    std::advance(it, how % model.blocks.size());
    return static_cast<std::uint16_t>(it->first);
  }
  return in.u16();
}

std::uint16_t pick_paragraphs(halcyone::fuzz::FuzzInput& in) {
  const std::uint8_t how = in.u8();
  if (how % 4 == 0) return in.u16();         // anything, 0 and 0xFFFF included
  return static_cast<std::uint16_t>(in.u16() % 0x800);  // sizes that fit a few times
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  halcyone::fuzz::FuzzInput in(data, size);
  Model model;
  model.first = 0x0040 + in.u16() % 0x9000;
  const std::uint32_t paragraphs = 1 + in.u16() % (kArenaEnd - model.first);
  model.end = model.first + paragraphs;
  DosMemory dos(static_cast<std::uint16_t>(model.first), static_cast<std::uint16_t>(paragraphs));
  model.blocks.emplace(model.first, paragraphs);
  FUZZ_CHECK(dos.program_segment() == model.first);

  for (int call = 0; call < kMaxCalls && !in.empty(); ++call) {
    switch (in.u8() % 4) {
      case 0: {
        const std::uint16_t want = pick_paragraphs(in);
        std::optional<std::uint32_t> fit;
        std::uint32_t largest = 0;
        model.each_gap([&](std::uint32_t start, std::uint32_t gap) {
          if (!fit && want != 0 && gap >= want) fit = start;
          largest = std::max(largest, gap);
        });
        const auto r = dos.allocate(want);
        FUZZ_CHECK(r.ok == fit.has_value());
        if (r.ok) {
          FUZZ_CHECK(r.segment == *fit);
          model.blocks.emplace(*fit, want);
        } else {
          FUZZ_CHECK(r.largest == largest);
        }
        break;
      }
      case 1: {
        const std::uint16_t segment = pick_segment(model, in);
        const bool ok = dos.free(segment);
        FUZZ_CHECK(ok == (model.blocks.erase(segment) == 1));
        break;
      }
      case 2: {
        const std::uint16_t segment = pick_segment(model, in);
        const std::uint16_t want = pick_paragraphs(in);
        const auto r = dos.resize(segment, want);
        const auto it = model.blocks.find(segment);
        if (it == model.blocks.end()) {
          FUZZ_CHECK(!r.ok);
          break;
        }
        const auto next = std::next(it);
        const std::uint32_t room = (next == model.blocks.end() ? model.end : next->first) - segment;
        FUZZ_CHECK(r.ok == (want != 0 && want <= room));
        if (r.ok) {
          FUZZ_CHECK(r.segment == segment);
          it->second = want;
        } else {
          FUZZ_CHECK(r.largest == room);
        }
        break;
      }
      case 3: {
        const std::uint32_t linear = in.u8() % 4 == 0 ? in.u32() : in.u24() % 0x100000;
        const std::uint32_t count = in.u8() % 4 == 0 ? in.u32() : in.u16();
        FUZZ_CHECK(dos.owning_block(linear, count) == model.owner(linear, count));
        break;
      }
    }
    FUZZ_CHECK(dos.blocks_in_use() == model.blocks.size());
    std::uint32_t at = model.first;
    for (const auto& [segment, blocks] : model.blocks) {
      FUZZ_CHECK(segment >= at && blocks != 0);
      at = segment + blocks;
    }
    FUZZ_CHECK(at <= model.end);
  }
  return 0;
}
