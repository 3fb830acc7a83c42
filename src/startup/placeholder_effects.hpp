#pragma once
// Stand-ins for the fifteen effects, each with the real entry operation's inputs. Each one reads
// exactly that effect's share of the data stream, shows a cleared screen once per refresh until
// the effect's own end position of the music, and keeps the handover contract: the seventh and
// fourteenth leave a recorded-frames block in extended memory, the eighth and fifteenth free it.
#include <cstdint>

#include "music/module_player.hpp"
#include "pc/pc.hpp"

namespace halcyone {

// Bytes of the data stream that each effect call 1..15 reads.
inline constexpr std::uint32_t kEffectStreamBytes[15] = {
    473'989, 470'273, 10'773, 10'773, 44'116, 5'205,     156'144, 906,
    66'304,  966,     0,      0,      0,      1'212'206, 0};

// Recorded-frames blocks handed from effect 7 to 8 and from 14 to 15, in KB.
inline constexpr std::uint16_t kBorderedRecordKb = 196;
inline constexpr std::uint16_t kClosingRecordKb = 1'563;
inline constexpr std::uint16_t kClosingRecordKbClass2 = 64;

void placeholder_run_opening_animation(pc::Pc& pc, music::ModulePlayer& player,
                                       std::uint16_t stream, std::uint16_t music_on);
void placeholder_run_lens_animation(pc::Pc& pc, std::uint16_t stream);
void placeholder_run_spinning_tiles(pc::Pc& pc, std::uint16_t stream);
void placeholder_run_sliding_cube(pc::Pc& pc, std::uint16_t stream);
void placeholder_run_still_picture(pc::Pc& pc, std::uint16_t stream);
void placeholder_run_word_cards(pc::Pc& pc, std::uint16_t stream);
void placeholder_run_bordered_animation(pc::Pc& pc, std::uint16_t stream,
                                        std::uint16_t& handover_handle);
void placeholder_run_lit_cube(pc::Pc& pc, std::uint16_t stream, std::uint16_t handover_handle);
void placeholder_run_dot_landscape(pc::Pc& pc, std::uint16_t stream);
void placeholder_run_spotlit_logo(pc::Pc& pc, std::uint16_t stream);
// `call` is 11, 12 or 13: the three runs end at orders 44, 46 and 48.
void placeholder_run_square_tunnel(pc::Pc& pc, std::uint16_t stream, int call);
void placeholder_run_closing_lens_animation(pc::Pc& pc, music::ModulePlayer& player,
                                            std::uint16_t stream, std::uint16_t memory_class,
                                            std::uint16_t music_on, std::uint16_t& handover_handle);
void placeholder_run_credits_scroller(pc::Pc& pc, std::uint16_t memory_class,
                                      std::uint16_t handover_handle);

}  // namespace halcyone
