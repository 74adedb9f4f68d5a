// Commands, recording blocks, films and saved games as stored bytes, laid out by
// the recording module's own records, for the sample data builder.
#include "sample_data/encoders/shell.h"

#include "sample_data/encoders/cseries.h"
#include "shell/commands.h"

#include <cstring>

namespace sample_data {

using namespace vask;

// Builds recordings from the inside out: payloads become commands, commands are packed into
// blocks, and the blocks are joined with two sections behind one header. Commands are written by
// the recording module's cursor functions, while block and recording headers are filled in this
// machine's order and converted as they are stored. The functions share no state; the caller
// passes each result on to the next.
std::vector<uint8_t> command_bytes(int16 type, int32 time, int16 player, const std::vector<uint8_t> &payload)
{
    std::vector<uint8_t> command(size_t(command_header_size) + payload.size());
    command_cursor cursor;
    // The vector already has its final size, header plus payload, because the cursor writes into
    // it and the time and player are then set in place.
    start_command(&cursor, command.data(), int32(command.size()), type);
    append_command_data(&cursor, int32(payload.size()), payload.data());
    set_command_time(command.data(), time);
    set_command_player(command.data(), player);
    return command;
}

std::vector<uint8_t> recording_blocks_bytes(const std::vector<std::vector<uint8_t>> &commands, bool last_block_flag)
{
    // Starting with one empty block means that no commands still give one block header, with size
    // and count 0. The two vectors grow together and share their indexes.
    std::vector<std::vector<uint8_t>> blocks(1);
    std::vector<int> counts(1, 0);
    for (const std::vector<uint8_t> &command : commands) {
        // A command is never split over two blocks; one that would pass the limit opens the next
        // block, while an exact fit stays.
        if (blocks.back().size() + command.size() > size_t(recording_block_size)) {
            blocks.emplace_back();
            counts.push_back(0);
        }
        blocks.back().insert(blocks.back().end(), command.begin(), command.end());
        counts.back() += 1;
    }
    std::vector<uint8_t> out;
    for (size_t b = 0; b < blocks.size(); ++b) {
        // The stored size covers the commands alone, without this header.
        const recording_block_header header = {last_block_flag && b + 1 == blocks.size() ? 1u : 0u,
                                               uint16(blocks[b].size()), uint16(counts[b])};
        append_record(out, header, recording_block_header_definition);
        out.insert(out.end(), blocks[b].begin(), blocks[b].end());
    }
    return out;
}

std::vector<uint8_t> recording_bytes(int16 kind, uint32 end_time, const new_game_parameters &parameters,
                                     const std::vector<uint8_t> &section1, const std::vector<uint8_t> &section2,
                                     const std::vector<uint8_t> &blocks)
{
    recording_header header = {};
    header.version = recording_version;
    header.kind = kind;
    header.end_time = end_time;
    header.section1_offset = sizeof header;
    header.section1_size = uint32(section1.size());
    // Each offset is the one before plus its size. With sections of 10 and 20 bytes, section 2
    // starts at sizeof header + 10, and section 3 and the first block both at sizeof header + 30,
    // as section 3 gets no bytes here.
    header.section2_offset = header.section1_offset + header.section1_size;
    header.section2_size = uint32(section2.size());
    header.section3_offset = header.section2_offset + header.section2_size;
    header.first_block_offset = header.section3_offset;
    header.parameters = parameters;
    // Converted only now, because the sums above need the offsets in this machine's order.
    byte_swap_recording_header(&header);
    std::vector<uint8_t> out(sizeof header + section1.size() + section2.size() + blocks.size());
    uint8_t *p = out.data();
    std::memcpy(p, &header, sizeof header);
    p += sizeof header;
    for (const std::vector<uint8_t> *part : {&section1, &section2, &blocks}) {
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!part->empty())
            std::memcpy(p, part->data(), part->size());
        p += part->size();
    }
    return out;
}

} // namespace sample_data
