// Fuzzes the player information message (17) as the service sends it: the input is
// its body behind a header of its length; a record read in full has every string
// terminated inside its field, which the texts and fields are then read from.
#include "cseries/byte_swapping.h"
#include "online/service_protocol.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace vask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > size_t(service_packet_buffer_size - service_packet_header_size))
        return 0;
    std::vector<uint8> packet(service_packet_buffer_size, 0xEE);
    begin_service_packet(packet.data(), _player_info_message);
    append_service_packet(packet.data(), data, int32(size));
    player_info_record record;
    if (!read_player_info(packet.data(), &record))
        return 0;
    size_t total = std::strlen(record.first_text) + std::strlen(record.player_name) + std::strlen(record.ranked_text);
    for (int16 n = 0; n < 4; ++n)
        total += std::strlen(player_info_text(&record, n));
    for (int32 offset : {int32(_player_info_ranked), int32(_player_info_reference)})
        total += *player_info_field(&record, offset);
    return total == size_t(-1) ? 1 : 0;
}
