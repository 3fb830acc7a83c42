#include "host/web/program_stub.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "startup/load_image.hpp"

namespace halcyone::web {
namespace {

TEST(ProgramStub, DeclaresItselfAsTheLoadImageSoThatThePackFollowsIt) {
  const auto stub = program_stub();
  std::vector<std::uint8_t> file = stub;
  // The pack begins with a module, whose bytes must not be taken for a header.
  for (int i = 0; i < 5000; ++i) file.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  SpanFileBytes bytes(file);
  EXPECT_EQ(load_image_size(bytes), stub.size());
  SpanFileBytes alone(stub);
  EXPECT_EQ(load_image_size(alone), stub.size());
}

TEST(ProgramStub, IsAWholeDosProgramThatPrintsItsMessageAndEnds) {
  const auto stub = program_stub();
  const auto field = [&](std::size_t at) { return stub[at] | stub[at + 1] << 8; };
  const std::size_t header = std::size_t(field(0x08)) * 16;
  ASSERT_EQ(header, 64u);
  EXPECT_EQ(field(0x06), 0);      // no relocations
  EXPECT_EQ(field(0x14), 0);      // IP: the first byte of the image
  EXPECT_EQ(field(0x3C), 0);      // no new header: a plain DOS program
  // mov dx, message: the offset where the text starts, which ends in the DOS terminator.
  ASSERT_EQ(stub[header + 2], 0xBA);
  const std::size_t message = header + std::size_t(field(header + 3));
  const std::string_view text(reinterpret_cast<const char*>(stub.data()) + message,
                              stub.size() - message);
  EXPECT_EQ(text, kStubMessage);
  EXPECT_EQ(text.find('$'), text.size() - 1);
  // int 21h with AX = 4C01h ends it.
  EXPECT_EQ(std::memcmp(stub.data() + message - 5, "\xB8\x01\x4C\xCD\x21", 5), 0);
  // The stack (SP in the image's segment) lies inside the memory the header asks for.
  EXPECT_LE(std::size_t(field(0x10)), stub.size() - header + std::size_t(field(0x0A)) * 16);
}

}  // namespace
}  // namespace halcyone::web
