// How the shell's stored bytes are made: commands in the command format, their
// recording blocks as the recorder splits them, and whole films and saved games.
// The sample data builder makes the film readers' fuzz seeds with them.
#pragma once

#include "shell/new_game_parameters.h"
#include "shell/recording.h"

#include <cstdint>
#include <vector>

namespace sample_data {

// One command: its header (size, type, time, player) and its payload.
std::vector<uint8_t> command_bytes(vask::int16 type, vask::int32 time, vask::int16 player,
                                   const std::vector<uint8_t> &payload);

// Commands in blocks of at most a block's size, each after its block header; with
// last_block_flag the last block is marked as the last one.
std::vector<uint8_t> recording_blocks_bytes(const std::vector<std::vector<uint8_t>> &commands,
                                            bool last_block_flag);

// A film or saved game: the header, section 1 (nothing for a film; the save header
// and snapshot of a saved game), section 2 (the monster initializers), the blocks.
std::vector<uint8_t> recording_bytes(vask::int16 kind, vask::uint32 end_time,
                                     const vask::new_game_parameters &parameters,
                                     const std::vector<uint8_t> &section1, const std::vector<uint8_t> &section2,
                                     const std::vector<uint8_t> &blocks);

} // namespace sample_data
