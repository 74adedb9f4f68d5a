// Every reader of a game packet, on bytes after a header of its type: none may read
// past the packet, take a string that does not end inside it, or accept a length its
// kind cannot have.
#include "network_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    network_fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    if (size < 1)
        return 0;
    uint8 packet[maximum_packet_size];
    const uint16 type = uint16(data[0] % number_of_game_packet_types);
    start_packet(packet, type, everybody_destination);
    append_packet_data(packet, data + 1, int32(std::min(size - 1, size_t(maximum_packet_size - packet_header_size))));
    const int32 length = packet_length(packet);

    chat_packet_fields chat;
    if (read_chat_packet(packet, &chat) && std::strlen(chat.text) >= size_t(length))
        abort();
    if (const void *command = read_command_packet(packet); command && command_size(command) + 8 != length)
        abort();
    uint16 flags = 0, verb = 0;
    int16 kind = 0, player_id = 0;
    uint32 value = 0;
    read_configuration_packet(packet, &flags, &kind, &value);
    const uint8 *bytes = nullptr;
    int32 data_length = 0;
    if (read_player_data_packet(packet, &player_id, &flags, &bytes, &data_length) &&
        (data_length > maximum_player_data_packet_data || bytes + data_length > packet + length))
        abort();
    read_server_command_packet(packet, &verb);
    game_entry_data entry = {};
    if (read_game_information_packet(packet, &entry) &&
        (std::strlen(entry.game_name) >= sizeof entry.game_name || std::strlen(entry.map_name) >= sizeof entry.map_name))
        abort();
    player_entry player;
    read_player_information_packet(packet, &player_id, &player);
    int32 tick = 0;
    char name[out_of_step_name_size];
    if (read_out_of_step_packet(packet, &player_id, &tick, name) && std::strlen(name) >= sizeof name)
        abort();
    return 0;
}
