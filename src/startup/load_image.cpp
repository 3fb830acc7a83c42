#include "startup/load_image.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace halcyone {

bool SpanFileBytes::read(std::uint64_t offset, std::span<std::uint8_t> into) {
  if (offset > bytes_.size() || into.size() > bytes_.size() - offset) return false;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
  return true;
}

namespace {

using Size = std::optional<std::uint64_t>;

// a + b when it neither overflows nor passes `limit`.
Size end_within(std::uint64_t a, std::uint64_t b, std::uint64_t limit) {
  if (a > limit || b > limit - a) return std::nullopt;
  return a + b;
}

// count * width + start, the end of a table, when it stays inside the file.
Size table_end(std::uint64_t start, std::uint64_t count, std::uint64_t width, std::uint64_t limit) {
  if (width != 0 && count > limit / width) return std::nullopt;
  return end_within(start, count * width, limit);
}

// Little- or big-endian fields of a piece of the file held in memory; a field outside the piece
// reads as nothing.
class Fields {
 public:
  Fields(std::vector<std::uint8_t> bytes, bool big_endian)
      : bytes_(std::move(bytes)), big_(big_endian) {}
  std::optional<std::uint64_t> get(std::size_t offset, std::size_t width) const {
    if (offset > bytes_.size() || width > bytes_.size() - offset) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const std::uint64_t byte = bytes_[offset + (big_ ? i : width - 1 - i)];
      value = (value << 8) | byte;
    }
    return value;
  }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
  bool big_;
};

std::optional<Fields> read_piece(FileBytes& file, std::uint64_t offset, std::uint64_t count,
                                 bool big_endian) {
  const std::uint64_t size = file.size();
  if (!end_within(offset, count, size)) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  if (!file.read(offset, bytes)) return std::nullopt;
  return Fields(std::move(bytes), big_endian);
}

// Where the fields of the two ELF classes lie.
struct ElfLayout {
  std::size_t header_size, word;
  std::size_t phoff, shoff, phentsize, phnum, shentsize, shnum;
  std::size_t ph_size, p_offset, p_filesz;
  std::size_t sh_size_min, sh_type, sh_offset, sh_size, sh_info;
};
constexpr ElfLayout kElf32{52, 4,    0x1C, 0x20, 0x2A, 0x2C, 0x2E, 0x30,
                           32, 0x04, 0x10, 40,   0x04, 0x10, 0x14, 0x1C};
constexpr ElfLayout kElf64{64, 8,    0x20, 0x28, 0x36, 0x38, 0x3A, 0x3C,
                           56, 0x08, 0x20, 64,   0x04, 0x18, 0x20, 0x2C};
constexpr std::uint64_t kShtNull = 0;
constexpr std::uint64_t kShtNobits = 8;
constexpr std::uint64_t kPnXnum = 0xFFFF;

Size elf_image_size(FileBytes& file, std::uint8_t elf_class, std::uint8_t data) {
  if ((elf_class != 1 && elf_class != 2) || (data != 1 && data != 2)) return std::nullopt;
  const ElfLayout& l = elf_class == 1 ? kElf32 : kElf64;
  const bool big = data == 2;
  const std::uint64_t size = file.size();
  const auto header = read_piece(file, 0, l.header_size, big);
  if (!header) return std::nullopt;
  const std::uint64_t phoff = *header->get(l.phoff, l.word);
  const std::uint64_t shoff = *header->get(l.shoff, l.word);
  const std::uint64_t phentsize = *header->get(l.phentsize, 2);
  std::uint64_t phnum = *header->get(l.phnum, 2);
  const std::uint64_t shentsize = *header->get(l.shentsize, 2);
  std::uint64_t shnum = *header->get(l.shnum, 2);

  std::uint64_t end = l.header_size;
  if (shoff != 0) {
    if (shentsize < l.sh_size_min) return std::nullopt;
    // Counts too large for the header live in the first section header.
    if (shnum == 0 || phnum == kPnXnum) {
      const auto first = read_piece(file, shoff, l.sh_size_min, big);
      if (!first) return std::nullopt;
      if (shnum == 0) shnum = *first->get(l.sh_size, l.word);
      if (phnum == kPnXnum) phnum = *first->get(l.sh_info, 4);
    }
    const Size table = table_end(shoff, shnum, shentsize, size);
    if (!table) return std::nullopt;
    end = std::max(end, *table);
    const auto sections = read_piece(file, shoff, *table - shoff, big);
    if (!sections) return std::nullopt;
    for (std::uint64_t i = 0; i < shnum; ++i) {
      const auto base = static_cast<std::size_t>(i * shentsize);
      const std::uint64_t type = *sections->get(base + l.sh_type, 4);
      if (type == kShtNull || type == kShtNobits) continue;  // no bytes in the file
      const Size section = end_within(*sections->get(base + l.sh_offset, l.word),
                                      *sections->get(base + l.sh_size, l.word), size);
      if (!section) return std::nullopt;
      end = std::max(end, *section);
    }
  } else if (shnum != 0) {
    return std::nullopt;
  }
  if (phnum != 0) {
    if (phentsize < l.ph_size) return std::nullopt;
    const Size table = table_end(phoff, phnum, phentsize, size);
    if (!table) return std::nullopt;
    end = std::max(end, *table);
    const auto segments = read_piece(file, phoff, *table - phoff, big);
    if (!segments) return std::nullopt;
    for (std::uint64_t i = 0; i < phnum; ++i) {
      const auto base = static_cast<std::size_t>(i * phentsize);
      const Size segment = end_within(*segments->get(base + l.p_offset, l.word),
                                      *segments->get(base + l.p_filesz, l.word), size);
      if (!segment) return std::nullopt;
      end = std::max(end, *segment);
    }
  }
  return end;
}

constexpr std::uint64_t kPeSectionHeader = 40;
constexpr std::uint64_t kPeSizeOfHeadersField = 60;  // in the optional header, PE32 and PE32+

constexpr std::uint64_t kMzNewHeaderPointerEnd = 0x40;

// The PE image behind the MZ stub, or nothing for a plain DOS program. Only a header whose
// relocation table starts at 40h or later has a new-header pointer at 3Ch; in an older program
// those bytes are relocations or code, and may point anywhere, into appended data too.
std::optional<Size> pe_image_size(FileBytes& file, const Fields& mz) {
  const auto relocations = mz.get(0x18, 2);
  if (!relocations || *relocations < kMzNewHeaderPointerEnd) return std::nullopt;
  // A pointer cut off, or pointing past the end of the file, announces a header that is not
  // there; a read that fails inside the file leaves the kind unknown. Either way no size is
  // better than the stub's, which bytes appended behind the stub could otherwise overrule.
  const auto lfanew = mz.get(0x3C, 4);
  if (!lfanew || *lfanew + 4 > file.size()) return Size{};
  const auto signature = read_piece(file, *lfanew, 4, false);
  if (!signature) return Size{};
  if (*signature->get(0, 4) != 0x00004550) return std::nullopt;  // "PE\0\0"

  const std::uint64_t size = file.size();
  const std::uint64_t coff = *lfanew + 4;
  const auto header = read_piece(file, coff, 20, false);
  if (!header) return Size{};
  const std::uint64_t sections = *header->get(2, 2);
  const std::uint64_t optional_size = *header->get(16, 2);
  if (optional_size < kPeSizeOfHeadersField + 4) return Size{};
  const std::uint64_t optional_start = coff + 20;
  const auto optional = read_piece(file, optional_start, optional_size, false);
  if (!optional) return Size{};
  std::uint64_t end = *optional->get(kPeSizeOfHeadersField, 4);
  if (end > size) return Size{};

  const std::uint64_t table_start = optional_start + optional_size;
  const Size table = table_end(table_start, sections, kPeSectionHeader, size);
  if (!table) return Size{};
  const auto headers = read_piece(file, table_start, *table - table_start, false);
  if (!headers) return Size{};
  for (std::uint64_t i = 0; i < sections; ++i) {
    const auto base = static_cast<std::size_t>(i * kPeSectionHeader);
    const std::uint64_t raw_size = *headers->get(base + 16, 4);
    if (raw_size == 0) continue;  // uninitialised data: nothing in the file
    const Size section = end_within(*headers->get(base + 20, 4), raw_size, size);
    if (!section) return Size{};
    end = std::max(end, *section);
  }
  return Size{end};
}

constexpr std::uint64_t kMzPage = 512;
constexpr std::uint64_t kMzHeaderFields = 0x1C;

Size mz_image_size(FileBytes& file) {
  const std::uint64_t size = file.size();
  const auto mz = read_piece(file, 0, std::min(size, kMzNewHeaderPointerEnd), false);
  if (!mz || mz->size() < kMzHeaderFields) return std::nullopt;
  if (const auto pe = pe_image_size(file, *mz)) return *pe;

  const std::uint64_t last_page = *mz->get(2, 2);
  const std::uint64_t pages = *mz->get(4, 2);
  const std::uint64_t header_bytes = *mz->get(8, 2) * 16;
  if (pages == 0 || last_page >= kMzPage) return std::nullopt;
  const std::uint64_t image = last_page == 0 ? pages * kMzPage : (pages - 1) * kMzPage + last_page;
  if (image < header_bytes || image > size) return std::nullopt;
  return image;
}

}  // namespace

std::optional<std::uint64_t> load_image_size(FileBytes& file) {
  std::array<std::uint8_t, 6> magic{};
  if (!file.read(0, magic)) return std::nullopt;
  if (magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') {
    return elf_image_size(file, magic[4], magic[5]);
  }
  if ((magic[0] == 'M' && magic[1] == 'Z') || (magic[0] == 'Z' && magic[1] == 'M')) {
    return mz_image_size(file);
  }
  return std::nullopt;
}

}  // namespace halcyone
