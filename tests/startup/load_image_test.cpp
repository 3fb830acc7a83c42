/*
 * Builds small MZ, PE and ELF files in memory and checks the size computed from their headers: the
 * offset where the program's own image ends and appended data may begin. The builders fill in the
 * fields that matter and leave the rest zero, and their arguments can also describe damaged files.
 * The valid cases serve twice, first for their exact sizes and then as the starting point for cut
 * and altered copies. An empty optional stands for a file whose size cannot be told.
 */
#include "startup/load_image.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace halcyone {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::optional<std::uint64_t> size_of(const Bytes& file) {
  SpanFileBytes bytes(file);
  return load_image_size(bytes);
}

// Writes a field; the part of it beyond the file is left off, as a cut file would have it.
void put(Bytes& b, std::size_t at, std::uint64_t v, int width, bool big = false) {
  for (int i = 0; i < width; ++i) {
    // Little-endian puts the low byte first: 429 (0x1AD) becomes AD 01, and with `big` 01 AD.
    const int shift = 8 * (big ? width - 1 - i : i);
    const std::size_t to = at + static_cast<std::size_t>(i);
    if (to < b.size()) b[to] = static_cast<std::uint8_t>(v >> shift);
  }
}

// The image size these fields describe is (pages - 1) * 512 + last_page, or pages * 512 when
// last_page is 0. The magic is written without a bounds check, so file_size must be at least 2.
Bytes mz(std::uint16_t pages, std::uint16_t last_page, std::uint16_t header_paragraphs,
         std::size_t file_size) {
  Bytes b(file_size, 0);
  b[0] = 'M', b[1] = 'Z';
  put(b, 2, last_page, 2);
  put(b, 4, pages, 2);
  put(b, 8, header_paragraphs, 2);
  return b;
}

// The part of a section header that bounds its data in the file: pointer + raw_size is the end of
// the section.
struct PeSection {
  std::uint32_t pointer, raw_size;
};

// An MZ stub pointing at a PE32 header with a 224-byte optional header, its relocation table at
// 40h as linkers put it.
Bytes pe(const std::vector<PeSection>& sections, std::uint32_t size_of_headers,
         std::size_t file_size, std::uint16_t optional_size = 224,
         std::optional<std::uint16_t> section_count = std::nullopt) {
  Bytes b(file_size, 0);
  b[0] = 'M', b[1] = 'Z';
  // On its own the stub describes an image of 2 * 512 + 0x90 = 0x490 bytes, a size no PE case
  // expects, so an answer taken from the stub shows up.
  put(b, 2, 0x90, 2);
  put(b, 4, 3, 2);
  put(b, 0x18, 0x40, 2);
  put(b, 0x3C, 0x40, 4);
  b[0x40] = 'P', b[0x41] = 'E';
  // With the signature at 40h, the 20-byte file header starts at 44h and the optional header at
  // 58h. The section table follows it, at 58h + 224 = 138h by default.
  put(b, 0x44, 0x14C, 2);
  // An explicit count lets the header claim more sections than the table holds.
  put(b, 0x46, section_count.value_or(static_cast<std::uint16_t>(sections.size())), 2);
  put(b, 0x54, optional_size, 2);
  put(b, 0x58, 0x10B, 2);
  // The field takes bytes 60 to 63 of the optional header; in a shorter one it would land in the
  // section table.
  if (optional_size >= 64) put(b, 0x58 + 60, size_of_headers, 4);
  std::size_t at = 0x58 + optional_size;
  for (const PeSection& s : sections) {
    put(b, at + 16, s.raw_size, 4);
    put(b, at + 20, s.pointer, 4);
    at += 40;
  }
  return b;
}

struct ElfSegment {
  std::uint64_t offset, file_size;
};
struct ElfSection {
  std::uint32_t type;
  std::uint64_t offset, size;
};

// Builds either class and byte order. The tables may be placed beyond file_size, since `put` drops
// what does not fit; only the first six bytes need room unconditionally.
Bytes elf(bool wide, bool big, std::uint64_t phoff, const std::vector<ElfSegment>& segments,
          std::uint64_t shoff, const std::vector<ElfSection>& sections, std::size_t file_size,
          std::optional<std::uint16_t> shnum = std::nullopt) {
  Bytes b(file_size, 0);
  b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F';
  b[4] = wide ? 2 : 1;
  b[5] = big ? 2 : 1;
  const int word = wide ? 8 : 4;
  const std::size_t ph_size = wide ? 56 : 32, sh_size = wide ? 64 : 40;
  put(b, wide ? 0x20 : 0x1C, phoff, word, big);
  put(b, wide ? 0x28 : 0x20, shoff, word, big);
  put(b, wide ? 0x36 : 0x2A, ph_size, 2, big);
  put(b, wide ? 0x38 : 0x2C, segments.size(), 2, big);
  put(b, wide ? 0x3A : 0x2E, sh_size, 2, big);
  // A count of 0 given here makes the reader look for the real one in the size field of the first
  // section.
  put(b, wide ? 0x3C : 0x30, shnum.value_or(static_cast<std::uint16_t>(sections.size())), 2, big);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::size_t at = phoff + i * ph_size;
    // The 64-bit layout has its flags ahead of the offset and the 32-bit layout has them later, so
    // the field positions differ by more than the word size.
    put(b, at + (wide ? 0x08 : 0x04), segments[i].offset, word, big);
    put(b, at + (wide ? 0x20 : 0x10), segments[i].file_size, word, big);
  }
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::size_t at = shoff + i * sh_size;
    put(b, at + 4, sections[i].type, 4, big);
    put(b, at + (wide ? 0x18 : 0x10), sections[i].offset, word, big);
    put(b, at + (wide ? 0x20 : 0x14), sections[i].size, word, big);
  }
  return b;
}

// A kNobits section takes up memory but no bytes in the file, so its size must not count toward
// the end of the image.
constexpr std::uint32_t kNull = 0, kProgbits = 1, kNobits = 8;

// Sections as a linker lays them out: the section header table last, data appended behind it.
std::vector<ElfSection> usual_sections() {
  // The kNobits entry would end at 0x101800, far outside the test files. The furthest real data
  // ends at 0x1A00, below the table that the callers place at 0x2000.
  return {{kNull, 0, 0},
          {kProgbits, 0x1000, 0x800},
          {kNobits, 0x1800, 0x100000},
          {kProgbits, 0x1800, 0x200}};
}

struct Case {
  const char* name;
  Bytes file;
  std::optional<std::uint64_t> size;
};

std::vector<Case> valid_cases() {
  // The furthest end wins. MZ: 213 * 512 + 429 = 109,485. PE: 0x600 + 0x1000 = 0x1600, while a
  // section without raw data does not count even at 0x2F00. ELF with a section behind the table:
  // the table ends at 0x800 + 2 * 64 = 0x880, the section at 0x1345.
  return {
      {"MZ of the original layout", mz(214, 429, 32, 200'000), 109'485},
      {"MZ with a full last page", mz(3, 0, 2, 2'000), 1'536},
      {"MZ filling its file", mz(1, 100, 2, 100), 100},
      {"PE: end of its last section", pe({{0x400, 0x200}, {0x600, 0x1000}, {0, 0}}, 0x400, 0x3000),
       0x1600},
      {"PE: raw-less section ignored", pe({{0x400, 0x200}, {0x2F00, 0}}, 0x400, 0x3000), 0x600},
      {"PE: at least its headers", pe({}, 0x400, 0x3000), 0x400},
      {"ELF64: section header table last",
       elf(true, false, 0x40, {{0, 0x1000}, {0x1000, 0xA00}}, 0x2000, usual_sections(), 0x3000),
       0x2000 + 4 * 64},
      {"ELF32 big-endian", elf(false, true, 0x34, {{0, 0x1000}}, 0x2000, usual_sections(), 0x3000),
       0x2000 + 4 * 40},
      {"ELF64: a section behind the table",
       elf(true, false, 0x40, {{0, 0x100}}, 0x800, {{kNull, 0, 0}, {kProgbits, 0x1000, 0x345}},
           0x3000),
       0x1345},
      {"ELF64: a segment furthest",
       elf(true, false, 0x40, {{0, 0x100}, {0x2000, 0x800}}, 0x800, {{kNull, 0, 0}}, 0x3000),
       0x2800},
  };
}

TEST(LoadImageSize, ExecutableHeaders) {
  // Apart from the MZ that fills its file, the files are longer than the expected size, so
  // returning the file's length would fail.
  for (const Case& c : valid_cases()) EXPECT_EQ(size_of(c.file), c.size) << c.name;
}

// The new-header pointer counts only where the relocation table starts at 40h or later: in an
// older program the bytes at 3Ch are relocations or code, and appended data behind the image
// must not turn it into another kind of program.
TEST(LoadImageSize, ThePointerAt3ChCountsOnlyInANewStyleHeader) {
  struct {
    const char* name;
    std::uint16_t relocations;
    std::uint32_t pointer;
    const char* signature;  // at the pointer
    std::size_t file_size;
    std::optional<std::uint64_t> size;
  } const cases[] = {
      {"new-style header, no PE signature", 0x40, 0x40, "PX", 200'000, 109'485},
      {"older header, PE signature in the appended data", 0x1E, 150'000, "PE", 200'000, 109'485},
      {"new-style header pointing past the end", 0x40, 150'000, "", 109'485, std::nullopt},
      {"older header pointing past the end", 0x1E, 150'000, "", 109'485, 109'485},
  };
  for (const auto& c : cases) {
    Bytes b = mz(214, 429, 32, c.file_size);
    put(b, 0x18, c.relocations, 2);
    put(b, 0x3C, c.pointer, 4);
    // An empty signature writes nothing, which the rows with a pointer past the end rely on:
    // 150,000 is outside their 109,485 bytes.
    for (std::size_t i = 0; c.signature[i] != '\0'; ++i) b[c.pointer + i] = c.signature[i];
    EXPECT_EQ(size_of(b), c.size) << c.name;
  }
  // A header cut before its pointer: a DOS program's image still counts, a new-style one's not.
  Bytes cut = mz(1, 48, 0, 0x3E);
  // The file has 62 bytes, so only half of the four-byte pointer at 3Ch is there.
  put(cut, 0x18, 0x1E, 2);
  EXPECT_EQ(size_of(cut), 48u);
  put(cut, 0x18, 0x40, 2);
  EXPECT_EQ(size_of(cut), std::nullopt);
}

TEST(LoadImageSize, ElfWithTheSectionCountInTheFirstSection) {
  auto sections = usual_sections();
  sections[0].size = sections.size();
  // The last argument sets the header's count to 0 while the table still holds its entries; the 4
  // can come only from the first section.
  const Bytes b = elf(true, false, 0x40, {{0, 0x100}}, 0x2000, sections, 0x3000, 0);
  EXPECT_EQ(size_of(b), 0x2000u + 4 * 64);
}

TEST(LoadImageSize, DamagedHeadersGiveNoSize) {
  // The damaged ELF files start from a layout that gives a size elsewhere, so the one changed
  // field has to be what costs it.
  Bytes elf_bad_class = elf(true, false, 0x40, {}, 0x2000, usual_sections(), 0x3000);
  elf_bad_class[4] = 3;
  Bytes elf_small_entries = elf(true, false, 0x40, {}, 0x2000, usual_sections(), 0x3000);
  put(elf_small_entries, 0x3A, 10, 2);
  // Several cases miss by as little as possible: the ELF section ends at 0x2F00 + 0x101 = 0x3001,
  // one byte past the file. The 64-bit wrap adds 0x20 to an offset 0x10 below the top and arrives
  // at 0x10, which looks inside the file unless the overflow is noticed. An MZ last page of 512 is
  // refused because a full page is written as 0.
  const Case cases[] = {
      {"empty", {}, std::nullopt},
      {"no known magic", Bytes(4'096, 0x41), std::nullopt},
      {"MZ without pages", mz(0, 100, 2, 4'096), std::nullopt},
      {"MZ last page beyond a page", mz(2, 512, 2, 4'096), std::nullopt},
      {"MZ image larger than the file", mz(214, 429, 32, 100'000), std::nullopt},
      {"MZ header larger than the image", mz(1, 100, 100, 4'096), std::nullopt},
      {"MZ cut inside its header", Bytes{'M', 'Z', 1, 0, 1, 0}, std::nullopt},
      {"PE section beyond the file", pe({{0x2800, 0x1000}}, 0x400, 0x3000), std::nullopt},
      {"PE section wrapping 32 bits", pe({{0xFFFFFFFF, 0xFFFFFFFF}}, 0x400, 0x3000), std::nullopt},
      {"PE section table beyond the file", pe({}, 0x400, 0x3000, 224, 0xFFFF), std::nullopt},
      {"PE optional header too short", pe({}, 0x400, 0x3000, 16), std::nullopt},
      {"PE headers larger than the file", pe({}, 0x4000, 0x3000), std::nullopt},
      {"ELF bad class", elf_bad_class, std::nullopt},
      {"ELF entries too small", elf_small_entries, std::nullopt},
      {"ELF table beyond the file", elf(true, false, 0x40, {}, 0x2000, usual_sections(), 0x2080),
       std::nullopt},
      {"ELF section beyond the file",
       elf(true, false, 0x40, {}, 0x800, {{kNull, 0, 0}, {kProgbits, 0x2F00, 0x101}}, 0x3000),
       std::nullopt},
      {"ELF section wrapping 64 bits",
       elf(true, false, 0x40, {}, 0x800,
           {{kNull, 0, 0}, {kProgbits, ~std::uint64_t{0} - 0xF, 0x20}}, 0x3000),
       std::nullopt},
      {"ELF segment beyond the file", elf(true, false, 0x40, {{0x2000, 0x1001}}, 0, {}, 0x3000),
       std::nullopt},
      {"ELF huge section count from the first section",
       [] {
         // The claimed table is far larger than the file, so it has to be refused by its bounds
         // and not walked entry by entry.
         auto s = usual_sections();
         s[0].size = 0xFFFFFFFFFFFFull;
         return elf(true, false, 0x40, {}, 0x2000, s, 0x3000, 0);
       }(),
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(size_of(c.file), c.size) << c.name;
}

// Whatever the bytes, the parser stays inside the file and never claims more than the file holds.
TEST(LoadImageSize, CutAndScrambledHeadersStayInBounds) {
  for (const Case& c : valid_cases()) {
    SCOPED_TRACE(c.name);
    // Cuts at each length up to 0x400, where the leading headers lie, then in steps of 0x100 to
    // keep the larger files quick.
    for (std::size_t n = 0; n <= c.file.size(); n += n < 0x400 ? 1 : 0x100) {
      const Bytes cut(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(n));
      const auto size = size_of(cut);
      // Giving no size is a valid answer to a cut file; only a size above what is left fails.
      if (size) {
        EXPECT_LE(*size, n);
      }
    }
    // 0x200 bytes cover the PE headers with their section table, which ends at 138h + 3 * 40 =
    // 1B0h, and the ELF header with its program headers.
    for (std::size_t at = 0; at < std::min<std::size_t>(0x200, c.file.size()); ++at) {
      for (const std::uint8_t value :
           {std::uint8_t{0x00}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
        Bytes scrambled = c.file;
        scrambled[at] = value;
        const auto size = size_of(scrambled);
        if (size) {
          EXPECT_LE(*size, scrambled.size());
        }
      }
    }
  }
}

// A reader that fails its nth read (a disk error, a file cut while it is read).
class FailingRead final : public FileBytes {
 public:
  // `failing` counts from 1. The bytes are only viewed, so they must outlive the reader.
  FailingRead(std::span<const std::uint8_t> bytes, int failing) : bytes_(bytes), failing_(failing) {}
  std::uint64_t size() override { return bytes_.size(); }
  bool read(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // Only that one read fails and later ones succeed, so a parser that carried on after the
    // failure would find usable data and could answer wrongly.
    if (++reads_ == failing_) return false;
    return bytes_.read(offset, into);
  }

 private:
  SpanFileBytes bytes_;
  int failing_;
  int reads_ = 0;
};

// A failed read may cost the size, never change it: a PE file must not fall back to its stub.
TEST(LoadImageSize, AFailedReadNeverGivesAnotherSize) {
  const Bytes b = pe({{0x400, 0x200}}, 0x400, 0x800);
  const auto whole = size_of(b);
  ASSERT_EQ(whole, 0x600u);
  // If the parser needs fewer than 8 reads, the later rounds meet no failure and must give the
  // whole size.
  for (int failing = 1; failing <= 8; ++failing) {
    FailingRead file(b, failing);
    const auto size = load_image_size(file);
    if (size) {
      EXPECT_EQ(*size, *whole) << "read " << failing << " failed";
    }
  }
}

}  // namespace
}  // namespace halcyone
