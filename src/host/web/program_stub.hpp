#pragma once
// The head of the browser's program file. The WebAssembly program is fetched by the page on its
// own, so the file the program opens needs no code of its own: a small DOS program whose MZ header
// declares its load image, with the data pack appended behind it as behind any program file.
#include <cstdint>
#include <vector>

namespace halcyone::web {

// Run under DOS, it prints where the demo runs instead and ends with status 1.
inline constexpr char kStubMessage[] = "HALCYONE runs in a web browser: open index.html.\r\n$";

std::vector<std::uint8_t> program_stub();

}  // namespace halcyone::web
