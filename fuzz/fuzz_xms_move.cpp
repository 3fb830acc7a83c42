// The XMS driver under arbitrary call sequences: DOS blocks come and go (they are what a move's
// conventional side must lie in), extended-memory blocks are allocated and freed, bytes are
// written into conventional memory, and moves are made with descriptors that are either raw
// bytes or built from the live handles and blocks and then bent a little.
//
// A model of the whole address space and of every block says what each call must answer (the
// result, the error code, the free memory) and what the memory must then hold; at the end all of
// conventional memory and every block are compared with it, so a move that writes one byte too
// many or touches anything when refused shows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"
#include "pc/dos.hpp"
#include "pc/memory.hpp"
#include "pc/xms.hpp"
#include "services/xms_store.hpp"

namespace {

using namespace halcyone;
using pc::XmsDriver;

constexpr std::uint16_t kArenaFirst = 0x0800;
constexpr std::uint16_t kArenaParagraphs = 0x9800 - kArenaFirst;
constexpr std::uint16_t kPoolKb = 256;
constexpr int kMaxCalls = 64;

struct Model {
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(pc::ConventionalMemory::kSize);
  std::map<std::uint16_t, std::uint16_t> dos;            // segment -> paragraphs
  std::map<std::uint16_t, std::vector<std::uint8_t>> xms;  // handle -> bytes
  std::uint32_t free_kb = kPoolKb;

  // The bytes one side of a move covers, or the error the driver must give for it.
  struct Side {
    std::uint8_t* bytes = nullptr;
    std::uint8_t error = 0;
  };
  Side resolve(std::uint16_t handle, std::uint32_t offset, std::uint32_t length,
               std::uint8_t bad_handle, std::uint8_t bad_offset) {
    if (handle == 0) {
      const std::uint64_t linear = std::uint64_t{offset >> 16} * 16 + (offset & 0xFFFF);
      if (linear + length > memory.size()) return {nullptr, bad_offset};
      for (const auto& [segment, paragraphs] : dos) {
        const std::uint64_t start = std::uint64_t{segment} * 16;
        if (linear >= start && linear + length <= start + std::uint64_t{paragraphs} * 16) {
          return {memory.data() + linear, 0};
        }
      }
      return {nullptr, bad_offset};
    }
    const auto it = xms.find(handle);
    if (it == xms.end()) return {nullptr, bad_handle};
    if (std::uint64_t{offset} + length > it->second.size()) return {nullptr, bad_offset};
    return {it->second.data() + offset, 0};
  }
};

template <typename Map>
typename Map::key_type pick(const Map& map, std::uint32_t choice, typename Map::key_type fallback) {
  if (map.empty()) return fallback;
  auto it = map.begin();
  std::advance(it, choice % map.size());
  return it->first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  // The address space and its model outlive the inputs (fresh megabytes each time cost more than
  // the calls) and start every input cleared.
  static pc::ConventionalMemory& memory = *new pc::ConventionalMemory;
  static Model& model = *new Model;
  std::memset(memory.bytes(0, pc::ConventionalMemory::kSize).data(), 0, pc::ConventionalMemory::kSize);
  std::memset(model.memory.data(), 0, model.memory.size());
  model.dos.clear();
  model.xms.clear();
  model.free_kb = kPoolKb;
  pc::DosMemory dos(kArenaFirst, kArenaParagraphs);
  XmsDriver driver(true, kPoolKb, memory, dos);
  // Start as the program does: its own block shrunk, the rest free.
  FUZZ_CHECK(dos.resize(kArenaFirst, 0x100).ok);
  model.dos.emplace(kArenaFirst, 0x100);

  for (int call = 0; call < kMaxCalls && !in.empty(); ++call) {
    const int op = in.u8() % 7;
    switch (op) {
      case 0: {  // DOS allocate
        const std::uint16_t paragraphs = 1 + in.u16() % 0x1800;
        const auto r = dos.allocate(paragraphs);
        if (r.ok) {
          FUZZ_CHECK(!model.dos.contains(r.segment));
          model.dos.emplace(r.segment, paragraphs);
        }
        break;
      }
      case 1: {  // DOS free
        const std::uint16_t segment = pick(model.dos, in.u8(), 0);
        if (segment != kArenaFirst && dos.free(segment)) model.dos.erase(segment);
        break;
      }
      case 2: {  // XMS allocate
        const std::uint16_t kb = in.u8() % 80;
        const auto r = driver.allocate(kb);
        FUZZ_CHECK(r.ok == (kb <= model.free_kb));
        if (r.ok) {
          FUZZ_CHECK(r.value != 0 && !model.xms.contains(r.value));
          model.xms.emplace(r.value, std::vector<std::uint8_t>(std::size_t{kb} * 1024));
          model.free_kb -= kb;
        } else {
          FUZZ_CHECK(r.error == pc::kXmsOutOfMemory);
        }
        break;
      }
      case 3: {  // XMS free, of a live handle or of any
        const bool live = in.flag();
        const std::uint16_t handle = live ? pick(model.xms, in.u8(), 0) : in.u16();
        const auto r = driver.free(handle);
        const auto it = model.xms.find(handle);
        FUZZ_CHECK(r.ok == (it != model.xms.end()));
        if (r.ok) {
          model.free_kb += static_cast<std::uint32_t>(it->second.size() / 1024);
          model.xms.erase(it);
        } else {
          FUZZ_CHECK(r.error == pc::kXmsInvalidHandle);
        }
        break;
      }
      case 4: {  // bytes into a DOS block
        if (model.dos.empty()) break;
        const std::uint16_t segment = pick(model.dos, in.u8(), 0);
        const std::uint32_t room = std::uint32_t{model.dos[segment]} * 16;
        const std::uint32_t at = in.u16() % room;
        const auto bytes = in.take(std::min<std::uint32_t>(in.u8(), room - at));
        const std::uint32_t linear = std::uint32_t{segment} * 16 + at;
        std::copy(bytes.begin(), bytes.end(), memory.bytes(linear, static_cast<std::uint32_t>(bytes.size())).begin());
        std::copy(bytes.begin(), bytes.end(), model.memory.begin() + linear);
        break;
      }
      case 5:    // a move from a raw descriptor
      case 6: {  // a move between live places, bent
        std::array<std::uint8_t, 16> descriptor{};
        if (op == 5) {
          const auto raw = in.take(16);
          std::copy(raw.begin(), raw.end(), descriptor.begin());
        } else {
          const auto side = [&](std::uint16_t& handle, std::uint32_t& offset) {
            if (in.flag() && !model.xms.empty()) {
              handle = pick(model.xms, in.u8(), 0);
              offset = in.u24() % (static_cast<std::uint32_t>(model.xms[handle].size()) + 64);
            } else {
              const std::uint16_t segment = pick(model.dos, in.u8(), kArenaFirst);
              handle = 0;
              offset = real_mode_address(pc::FarPtr{segment, static_cast<std::uint16_t>(in.u16() % 0x1000)});
            }
          };
          XmsMove move;
          move.length = in.u16() & ~1u;
          if (in.u8() % 8 == 0) move.length ^= in.u8();  // odd or longer now and then
          side(move.source_handle, move.source_offset);
          side(move.destination_handle, move.destination_offset);
          descriptor = xms_move_bytes(move);
        }
        const std::uint32_t length = descriptor[0] | descriptor[1] << 8 | descriptor[2] << 16 |
                                     std::uint32_t{descriptor[3]} << 24;
        const auto field16 = [&](std::size_t at) {
          return static_cast<std::uint16_t>(descriptor[at] | descriptor[at + 1] << 8);
        };
        const auto field32 = [&](std::size_t at) {
          return std::uint32_t{field16(at)} | std::uint32_t{field16(at + 2)} << 16;
        };
        std::uint8_t expected_error = 0;
        Model::Side source, destination;
        if (length % 2 != 0) {
          expected_error = pc::kXmsInvalidLength;
        } else {
          source = model.resolve(field16(4), field32(6), length, pc::kXmsInvalidSourceHandle,
                                 pc::kXmsInvalidSourceOffset);
          expected_error = source.error;
          if (expected_error == 0) {
            destination = model.resolve(field16(10), field32(12), length,
                                        pc::kXmsInvalidDestHandle, pc::kXmsInvalidDestOffset);
            expected_error = destination.error;
          }
        }
        const auto r = driver.move(descriptor);
        FUZZ_CHECK(r.ok == (expected_error == 0));
        if (!r.ok) FUZZ_CHECK(r.error == expected_error);
        if (r.ok && length != 0) std::memmove(destination.bytes, source.bytes, length);
        break;
      }
    }
    const auto q = driver.query_free();
    FUZZ_CHECK(q.value == model.free_kb && q.ok == (model.free_kb != 0));
    FUZZ_CHECK(driver.blocks_in_use() == model.xms.size());
  }

  FUZZ_CHECK(std::memcmp(memory.bytes(0, pc::ConventionalMemory::kSize).data(),
                         model.memory.data(), model.memory.size()) == 0);
  for (const auto& [handle, bytes] : model.xms) {
    const auto block = driver.block_bytes(handle);
    FUZZ_CHECK(block.size() == bytes.size() && std::equal(block.begin(), block.end(), bytes.begin()));
  }
  return 0;
}
