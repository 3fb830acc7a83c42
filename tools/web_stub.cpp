// halcyone-web-stub OUT: writes the head of the browser's program file.
#include <cstdio>
#include <fstream>

#include "host/web/program_stub.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: halcyone-web-stub OUT\n");
    return 64;
  }
  const auto stub = halcyone::web::program_stub();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(stub.data()), static_cast<std::streamsize>(stub.size()));
  // Closing before the test flushes buffered bytes, so a write that fails only at that point is
  // still reported. The same test catches a file that could not be opened.
  out.close();
  if (!out) {
    std::fprintf(stderr, "halcyone-web-stub: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
