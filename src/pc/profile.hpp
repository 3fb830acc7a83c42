#pragma once
// What the simulated machine has. The hosts build one from their options.
#include <cstdint>
#include <optional>

namespace halcyone::pc {

enum class CpuClass { i286, i386, i486 };

struct MachineProfile {
  // Free conventional memory when the program starts, in bytes: what DOS hands the program's own
  // block plus everything above it. Rounded down to whole paragraphs; at most 620 KB fit under the
  // video memory with DOS below.
  std::uint32_t low_memory_bytes = 600 * 1024;
  CpuClass cpu = CpuClass::i486;
  // Active display code that the video BIOS reports through function 1Ah (8: VGA with analogue
  // colour display, 7: VGA with analogue monochrome display, 4: EGA with colour display).
  // nullopt: a BIOS without function 1Ah (it does not return 1Ah as its status).
  std::optional<std::uint8_t> display_code = 8;
  bool xms_present = true;
  std::uint16_t xms_free_kb = 15'360;  // size of the one free extended-memory area at start
  bool sound_present = true;
};

}  // namespace halcyone::pc
