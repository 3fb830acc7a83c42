#include "startup/run_setup.hpp"

#include <string_view>

namespace halcyone {

namespace {

// Every text carries the DOS "$" terminator, which is not shown.
constexpr std::string_view kBanner =
    "\r\n* HALCYONE DEMO SETUP V1.00 by TAVO / MARBLEWING *\r\n\r\nFound:\r\n$";
constexpr std::string_view kLowMemoryError =
    "\r\nERROR: This program requires 500000 Bytes free low memory.\r\n$";
constexpr std::string_view kVgaFound = "VGA compatible card.\r\n$";
constexpr std::string_view kVgaError = "\r\nERROR: This program requires VGA compatible card.$";
constexpr std::string_view k386Found = "386 (or higher) Procesor.\r\n$";
constexpr std::string_view k386Error =
    "\r\nERROR: 386 Procesor not found - This program requires 386 procesor.$";
constexpr std::string_view kXmsFound = "XMS Driver.\r\n$";
constexpr std::string_view kXmsError =
    "\r\nERROR: This program requires XMS Driver - First you must install HIMEM.SYS$";
constexpr std::string_view kExtendedMemoryError =
    "\r\nERROR: This DEMO requires 2 MB RAM (there is not enough memory).$";
constexpr std::string_view kExtendedMemoryWarning =
    "\r\nWARING!: DEMO requires 2 MB RAM (but some effects requires 4 MB RAM)\r\n$";
constexpr std::string_view kMusicMenu =
    "\r\n1 - SOUND BLASTER MUSIC (autodetect)\r\n2 - NO MUSIC\r\nSelect: $";
constexpr std::string_view kRateMenu =
    "\r\n\r\nSelect Replay-Rate:\r\n1 - 10000 Hz\r\n2 - 14000 Hz\r\n3 - 18000 Hz\r\n"
    "4 - 22000 Hz\r\nSelect: $";
constexpr std::string_view kNoMusicWarning =
    "\r\n\r\nWARING!: All effects in DEMO is synchronized with music.\r\n"
    "(they maybe going too long or too short)\r\nPresss any key to continue...$";

constexpr std::uint16_t kImpossibleRequest = 0xFFFF;  // paragraphs
constexpr std::uint8_t kDisplayCombinationSupported = 0x1A;
constexpr std::uint8_t kVgaMonochrome = 7;
constexpr std::uint8_t kVgaColour = 8;
constexpr std::uint8_t kXmsInstalled = 0x80;
constexpr std::uint16_t kLeastExtendedKb = 1'000;
constexpr std::uint16_t kMostExtendedKbForClass2 = 3'100;
constexpr std::uint16_t kReplayRates[] = {10'000, 14'000, 18'000, 22'000};

[[noreturn]] void fail(pc::Pc& pc, std::string_view message) {
  pc.dos_print(message);
  pc.dos_terminate(1);
}

// The BIOS wait, until a key whose character is one of `accepted`; any other key is dropped
// silently. Comparing the character lets the keypad's digits count as well.
char wait_for(pc::Pc& pc, std::string_view accepted) {
  for (;;) {
    const char c = static_cast<char>(pc.bios_wait_key().ascii);
    if (accepted.find(c) != std::string_view::npos) return c;
  }
}

}  // namespace

void shrink_own_block(pc::Pc& pc) {
  auto& dos = pc.dos_memory();
  dos.resize(dos.program_segment(), kOwnBlockParagraphs);
}

bool xms_detect(pc::Pc& pc) { return pc.xms().multiplex_4300() == kXmsInstalled; }

std::uint16_t xms_free_kb(pc::Pc& pc) { return pc.xms().query_free().value; }

SetupResult run_setup(pc::Pc& pc) {
  SetupResult result;
  pc.dos_print(kBanner);

  // DOS refuses the request and tells how much it could have given.
  std::uint16_t largest = 0;
  const auto probe = pc.dos_memory().allocate(kImpossibleRequest);
  if (probe.ok) {
    pc.dos_memory().free(probe.segment);
    largest = kImpossibleRequest;
  } else {
    largest = probe.largest;
  }
  const std::uint32_t low_memory = (std::uint32_t{largest} + kOwnBlockParagraphs) * 16;
  if (low_memory < kLowMemoryBytes) fail(pc, kLowMemoryError);

  const auto display = pc.bios_display_combination();
  if (display.status != kDisplayCombinationSupported ||
      (display.active != kVgaMonochrome && display.active != kVgaColour)) {
    fail(pc, kVgaError);
  }
  pc.dos_print(kVgaFound);

  // A processor older than the 386 rejects the 32-bit increment and traps; the trap puts the old
  // vector back before it reports. The PC calls a copy of the handler, so replacing the vector
  // from inside it is safe.
  const pc::InterruptHandler saved = pc.vectors().get(pc::kInvalidOpcodeVector);
  pc.vectors().set(pc::kInvalidOpcodeVector, [&pc, saved] {
    pc.vectors().set(pc::kInvalidOpcodeVector, saved);
    fail(pc, k386Error);
  });
  pc.cpu_inc_eax();
  pc.vectors().set(pc::kInvalidOpcodeVector, saved);
  pc.dos_print(k386Found);

  if (!xms_detect(pc)) fail(pc, kXmsError);
  pc.dos_print(kXmsFound);

  result.memory_class = 4;
  const std::uint16_t free_kb = xms_free_kb(pc);
  if (free_kb < kLeastExtendedKb) fail(pc, kExtendedMemoryError);
  if (free_kb <= kMostExtendedKbForClass2) {
    pc.dos_print(kExtendedMemoryWarning);
    result.memory_class = 2;
  }

  pc.dos_print(kMusicMenu);
  if (wait_for(pc, "12") == '1') {
    result.music_on = 1;
    pc.dos_print(kRateMenu);
    const char key = wait_for(pc, "1234");
    result.replay_rate = kReplayRates[key - '1'];
  } else {
    result.music_on = 0;
    pc.dos_print(kNoMusicWarning);
    pc.bios_wait_key();
    result.replay_rate = 22'000;
  }
  return result;
}

}  // namespace halcyone
