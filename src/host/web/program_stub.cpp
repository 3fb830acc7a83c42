#include "host/web/program_stub.hpp"

#include <array>
#include <cstring>

namespace halcyone::web {

namespace {

constexpr std::size_t kHeaderBytes = 64;  // four paragraphs, up to the new-header pointer
constexpr std::size_t kPage = 512;

void put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

std::vector<std::uint8_t> program_stub() {
  // push cs / pop ds / mov dx, message / mov ah, 9 / int 21h / mov ax, 4C01h / int 21h
  constexpr std::array<std::uint8_t, 14> kCode = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09,
                                                  0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
  const std::size_t message = std::strlen(kStubMessage);
  const std::size_t size = kHeaderBytes + kCode.size() + message;
  std::vector<std::uint8_t> bytes(size, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  put16(bytes, 0x02, size % kPage);                 // bytes in the last page
  put16(bytes, 0x04, (size + kPage - 1) / kPage);   // pages
  put16(bytes, 0x08, kHeaderBytes / 16);            // header paragraphs
  put16(bytes, 0x0A, 0x0010);                       // 256 bytes of stack behind the image
  put16(bytes, 0x0C, 0xFFFF);
  put16(bytes, 0x10, kCode.size() + message + 0x100);  // SP, in the code's own segment
  put16(bytes, 0x18, kHeaderBytes);                 // no relocations; the table would start here
  std::memcpy(bytes.data() + kHeaderBytes, kCode.data(), kCode.size());
  std::memcpy(bytes.data() + kHeaderBytes + kCode.size(), kStubMessage, message);
  // The new-header pointer (3Ch) stays 0: a plain DOS program.
  return bytes;
}

}  // namespace halcyone::web
