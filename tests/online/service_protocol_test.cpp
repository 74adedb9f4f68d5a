// The matchmaking protocol's builders against the bytes the protocol fixes, and its
// readers against the records servers send: what is accepted, and what is dropped.
#include "networking/game_packets.h"
#include "online/service_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace vask;

namespace {

// Hands the builder a full-size buffer, then cuts the vector to the length the builder returned.
// Comparing the result with a literal vector therefore checks the bytes and the returned length
// together.
std::vector<uint8> built(int32 (*build)(uint8 *))
{
    std::vector<uint8> buffer(service_packet_buffer_size);
    buffer.resize(size_t(build(buffer.data())));
    return buffer;
}

// The four info texts as they went out: their lengths with terminators.
std::vector<size_t> info_text_lengths(const std::vector<std::string> &texts)
{
    std::vector<uint8> buffer(service_packet_buffer_size);
    // These pointers borrow from the caller's strings, and exactly four are read, so texts must
    // hold at least four elements.
    const char *pointers[4] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str()};
    const int32 length = build_info_texts_message(buffer.data(), pointers);
    std::vector<size_t> lengths;
    // The texts start right after the eight-byte header and lie back to back, so each one is found
    // by stepping over the terminator of the one before.
    size_t at = 8;
    for (int i = 0; i < 4; ++i) {
        const size_t n = std::strlen(reinterpret_cast<const char *>(buffer.data() + at)) + 1;
        lengths.push_back(n);
        at += n;
    }
    // The walk must end exactly on the returned length, which shows that nothing follows the
    // fourth terminator. EXPECT is used because the fatal ASSERT form cannot be used in a function
    // that returns a value.
    EXPECT_EQ(at, size_t(length));
    return lengths;
}

} // namespace

TEST(ServiceProtocol, HeadersCarryMagicTypeAndTotalLength)
{
    // With no body, the length field is the header's own size, 8: the total counts the header as
    // well as what follows it.
    EXPECT_EQ(built(build_keep_alive_message), (std::vector<uint8>{0xDE, 0xAD, 0x00, 0xCA, 0x00, 0x00, 0x00, 0x08}));
    EXPECT_EQ(built(build_game_started_message), (std::vector<uint8>{0xDE, 0xAD, 0x00, 0x71, 0x00, 0x00, 0x00, 0x08}));

    std::vector<uint8> buffer(service_packet_buffer_size);
    // The argument 3 lands in the third of four 32-bit words, between the fixed 1 and 2 and a
    // closing zero: 8 + 4 * 4 = 24 bytes.
    EXPECT_EQ(build_client_version_message(buffer.data(), 3), 24);
    EXPECT_EQ(std::vector<uint8>(buffer.begin(), buffer.begin() + 24),
              (std::vector<uint8>{0xDE, 0xAD, 0x00, 0x73, 0, 0, 0, 24, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0}));
    // An id with four different bytes shows the byte order, and the bool goes out as a whole
    // 32-bit word.
    EXPECT_EQ(build_buddy_change_message(buffer.data(), 0x01020304, true), 16);
    EXPECT_EQ(std::vector<uint8>(buffer.begin() + 8, buffer.begin() + 16), (std::vector<uint8>{1, 2, 3, 4, 0, 0, 0, 1}));
    // 300 needs two bytes (0x012C), so a swapped byte order could not pass unnoticed as it would
    // with zero.
    EXPECT_EQ(build_game_status_message(buffer.data(), 300), 20);
    EXPECT_EQ(read_big_endian<uint32>(buffer.data() + 8), 300u);
}

TEST(ServiceProtocol, GameSearchSendsTheFourthFilterTwiceAndNotTheReservedWord)
{
    game_search_query query = {};
    query.query_word = 0;
    query.game_type = 5;
    query.option_word = 2;
    query.filters[0] = 1;
    query.filters[1] = 2;
    query.filters[2] = 0;
    query.filters[3] = 7;
    // A value found nowhere else in the query, so it would show up among the words below if it
    // were ever sent.
    query.reserved = 0x5555;
    std::strcpy(query.game_name, "Skirmish");
    std::strcpy(query.map_name, "The Ford");
    std::vector<uint8> buffer(service_packet_buffer_size);
    const int32 length = build_game_search_message(buffer.data(), &query);
    // Eight 16-bit words in sending order: query word, game type, option word, the four filters,
    // then the fourth filter again where the reserved word might be expected. They fill bytes 8 to
    // 23, so the strings start at 24.
    const uint16 words[8] = {0, 5, 2, 1, 2, 0, 7, 7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(read_big_endian<uint16>(buffer.data() + 8 + 2 * i), words[i]) << "word " << i;
    EXPECT_STREQ(reinterpret_cast<const char *>(buffer.data() + 24), "Skirmish");
    // "Skirmish" takes 8 characters and a terminator, so the map name follows at 24 + 9 = 33.
    EXPECT_STREQ(reinterpret_cast<const char *>(buffer.data() + 33), "The Ford");
    EXPECT_EQ(length, 24 + 9 + 9);
}

TEST(ServiceProtocol, InfoTextsAreHeldTo432BytesWithTheirTerminators)
{
    const std::string two_hundred(200, 'a');
    // The first two texts take 201 bytes each, leaving 432 - 402 = 30. The third is cut to 29 with
    // its terminator, because one byte must stay free for the fourth, which goes out empty.
    EXPECT_EQ(info_text_lengths({two_hundred, two_hundred, two_hundred, two_hundred}),
              (std::vector<size_t>{201, 201, 29, 1}));
    // Room for every later terminator is set aside before a text is cut: 432 - 3 = 429 for the
    // first, and the other three become empty strings rather than vanish.
    EXPECT_EQ(info_text_lengths({std::string(500, 'b'), "c", "d", "e"}), (std::vector<size_t>{429, 1, 1, 1}));
    // Under the limit nothing is cut, and an empty text still takes its one terminator byte, so
    // the four positions hold.
    EXPECT_EQ(info_text_lengths({"one", "two", "", "four"}), (std::vector<size_t>{4, 4, 1, 5}));
}

TEST(ServiceProtocol, PlayerDataBlocksRoundTripAndRefuseAnotherLength)
{
    player_appearance_data appearance = {};
    // A negative icon checks that the sign survives the trip through the block.
    appearance.icon = -3;
    appearance.second_icon = 12;
    std::strcpy(appearance.name, "Tharn");
    std::strcpy(appearance.team_name, "Red Hand");
    appearance.color = {1, 2, 3, 4};
    appearance.second_color = {5, 6, 7, 8};
    uint8 block[maximum_player_data_block_size];
    const int32 length = build_player_data_block(&appearance, _player_in_game, block);
    // 38 fixed bytes, then "Tharn" and "Red Hand" with their terminators.
    EXPECT_EQ(length, 38 + 6 + 9);
    player_appearance_data back;
    uint16 state = 0;
    // ASSERT stops the test here on failure, since the checks below read what the parser filled
    // in.
    ASSERT_TRUE(parse_player_data_block(block, length, &back, &state));
    EXPECT_EQ(back.icon, -3);
    EXPECT_EQ(back.second_icon, 12);
    EXPECT_STREQ(back.name, "Tharn");
    EXPECT_STREQ(back.team_name, "Red Hand");
    EXPECT_EQ(back.second_color.blue, 7);
    EXPECT_EQ(state, _player_in_game);
    // A block stated one byte longer or shorter than its names make it is refused.
    EXPECT_FALSE(parse_player_data_block(block, length + 1, &back, &state));
    EXPECT_FALSE(parse_player_data_block(block, length - 1, &back, &state));
    // A name without its terminator inside 32 bytes is refused.
    std::vector<uint8> long_name(block, block + 38);
    // The 38 fixed bytes are kept and 40 characters follow, then one zero to end the name and one
    // for an empty team name. The block's length agrees with its strings, so only the 32-byte
    // limit on the name is broken.
    long_name.insert(long_name.end(), 40, 'x');
    long_name.push_back(0);
    long_name.push_back(0);
    EXPECT_FALSE(parse_player_data_block(long_name.data(), int32(long_name.size()), &back, &state));
}

TEST(ServiceProtocol, ChatRecordsOfAnotherTypeLengthOrWithoutTerminatorsAreDropped)
{
    chat_record_fields fields = {};
    fields.color = {100, 200, 300, 0};
    fields.flags = _chat_record_addressed;
    fields.sender_id = 77;
    fields.addressed_id = 88;
    std::strcpy(fields.sender_name, "Mira");
    std::strcpy(fields.text, "hello there");
    uint8 record[maximum_chat_record_size];
    const int32 length = build_chat_record(&fields, record);
    // The record states its own length in bytes 2 and 3, and the parser compares that with the
    // length it is given.
    EXPECT_EQ(read_big_endian<uint16>(record + 2), uint16(length));
    chat_record_fields back;
    ASSERT_TRUE(parse_chat_record(record, length, &back));
    EXPECT_STREQ(back.text, "hello there");
    EXPECT_EQ(back.addressed_id, 88);

    std::vector<uint8> other_type(record, record + length);
    // Byte 1 is part of the record's type. The length stays right, so the type alone causes the
    // refusal.
    other_type[1] = 1;
    EXPECT_FALSE(parse_chat_record(other_type.data(), length, &back));
    EXPECT_FALSE(parse_chat_record(record, length + 1, &back)) << "a record length other than the data's";
    // The text's terminator overwritten: the text runs to the record's end.
    uint8 unterminated[maximum_chat_record_size];
    std::memcpy(unterminated, record, sizeof unterminated);
    // The text is the last thing in the record, so its terminator is the last byte. Both lengths
    // still agree after this change.
    unterminated[length - 1] = 'x';
    EXPECT_FALSE(parse_chat_record(unterminated, length, &back));
}

TEST(ServiceProtocol, ListWalkersStopAtAnEntryThatRunsPastItsPacket)
{
    std::vector<uint8> packet(service_packet_buffer_size);
    // Beginning a packet leaves it with a header and no entries. Each append then adds to the end,
    // so begin must come first.
    begin_service_packet(packet.data(), _room_list_message);
    EXPECT_EQ(count_room_list_entries(packet.data()), 0);
    // The slot is read from the first 16-bit word and the port from bytes 8 and 9. Bytes not
    // listed are zero.
    uint8 room[24] = {0, 5, 0, 3, 127, 0, 0, 1, 0x18, 0xBB, 0, 2, 0, 1};
    append_service_packet(packet.data(), room, 24);
    ASSERT_EQ(count_room_list_entries(packet.data()), 1);
    room_list_entry entry;
    read_room_list_entry(packet.data(), 0, &entry);
    EXPECT_EQ(entry.slot, 5);
    EXPECT_EQ(entry.port, 0x18BB);

    // Two player entries; the second claims more block than is left.
    player_appearance_data appearance = {};
    std::strcpy(appearance.name, "A");
    uint8 block[maximum_player_data_block_size];
    const int32 block_length = build_player_data_block(&appearance, 0, block);
    // The same buffer is started over, which discards the room list built above.
    begin_service_packet(packet.data(), _player_list_message);
    for (int i = 0; i < 2; ++i) {
        uint8 header[24] = {};
        write_big_endian<uint32>(header + 8, uint32(100 + i));
        // Each player entry is a 24-byte header followed by its data block, whose size stands at
        // offset 18. The block here is 38 + 2 + 1 = 41 bytes; the second header claims 91 while
        // only 41 follow.
        write_big_endian<uint16>(header + 18, uint16(i == 0 ? block_length : block_length + 50));
        append_service_packet(packet.data(), header, 24);
        append_service_packet(packet.data(), block, block_length);
    }
    service_list_walker walker;
    service_list_entry found;
    // The walker keeps the position between calls: begin it once, then call next until it returns
    // false.
    begin_service_list(&walker, packet.data(), _player_entries);
    ASSERT_TRUE(next_service_list_entry(&walker, &found));
    EXPECT_EQ(found.player.player_id, 100u);
    EXPECT_EQ(found.data_length, block_length);
    // The oversized claim ends the walk with false instead of giving an entry whose data would
    // reach beyond the packet.
    EXPECT_FALSE(next_service_list_entry(&walker, &found));
}

TEST(ServiceProtocol, GameDescriptionsRoundTripAndKeepTheChecksumOfTheLocalVersion)
{
    new_game_parameters parameters = {};
    parameters.game_type = 1;
    parameters.scoring_kind = 5;
    parameters.time_limit = 9000;
    parameters.map_tag = four_cc("01lv");
    // The game of this build's own version: no patch's checksum is folded in.
    parameters.options = uint32(get_local_game_version() - 2) << 18;
    game_entry_data entry = {};
    std::strcpy(entry.game_name, "Dusk Skirmish");
    std::strcpy(entry.map_name, "The Ford");
    std::strcpy(entry.password, "secret");
    set_game_entry_parameters(&entry, &parameters);
    entry.player_count = 3;
    entry.service_word = 0xCAFE;
    uint8 description[maximum_game_description_size];
    const int32 length = build_game_description(&entry, 5, 0x12345678, description);
    // 568 fixed bytes, then "Dusk Skirmish" (13 + 1) and "The Ford" (8 + 1), which makes 591.
    EXPECT_EQ(length, 568 + 14 + 9);
    EXPECT_EQ(game_description_room(description), 5);
    EXPECT_NE(read_big_endian<uint16>(description + 564) & _game_has_password, 0);

    // The game id, address and port checked below come from this list header, because the entry
    // that was described left them zero.
    game_list_entry_header header = {42, 0x7F000001, 3453, 0, 0xFFFF, uint16(length)};
    game_entry stored;
    ASSERT_TRUE(parse_game_description(description, length, &header, &stored));
    game_entry_data back;
    // Reading back takes two steps: parsing checks the bytes and fills the stored form, and
    // loading turns that into the working form compared here.
    load_game_entry(&stored, &back);
    EXPECT_STREQ(back.game_name, "Dusk Skirmish");
    EXPECT_STREQ(back.map_name, "The Ford");
    EXPECT_NE(back.password[0], 0) << "a protected game shows as protected";
    EXPECT_STRNE(back.password, "secret");
    EXPECT_EQ(back.service_game_id, 42);
    EXPECT_EQ(back.host_address, 0x7F000001u);
    EXPECT_EQ(back.port, 3453);
    EXPECT_EQ(back.player_count, 3);
    EXPECT_EQ(back.service_word, 0xCAFEu);
    // This build's own minor version: the checksum is kept as sent.
    EXPECT_EQ(get_game_entry_version(&back), get_local_game_version());
    EXPECT_EQ(back.data_checksum, 0x12345678u);
    // A map name that does not end inside its field is refused.
    std::vector<uint8> unterminated(description, description + length);
    // Overwrites the map name and its terminator, from byte 582 to the end. The game name before
    // it stays whole, so the map name alone causes the refusal.
    std::memset(unterminated.data() + 568 + 14, 'x', size_t(length - 568 - 14));
    EXPECT_FALSE(parse_game_description(unterminated.data(), length, &header, &stored));
}

TEST(ServiceProtocol, PlayerInformationIsReadOnlyWhenItsStringsFitTheirFields)
{
    std::vector<uint8> packet(service_packet_buffer_size);
    // Refills the shared packet on every call, so each case starts from a fresh header. The order
    // is the fixed part, the first text, the name, "ranked", then the info texts.
    auto build = [&](const std::string &first, const std::string &name, const std::vector<std::string> &texts) {
        begin_service_packet(packet.data(), _player_info_message);
        // The fixed size counts the eight-byte header, which is already in the packet, so only the
        // rest is added as zeros.
        std::vector<uint8> fixed(player_info_fixed_size - 8, 0);
        append_service_packet(packet.data(), fixed.data(), int32(fixed.size()));
        for (const std::string &s : {first, name, std::string("ranked")})
            append_service_packet(packet.data(), s.c_str(), int32(s.size() + 1));
        for (const std::string &s : texts)
            append_service_packet(packet.data(), s.c_str(), int32(s.size() + 1));
    };
    player_info_record record;
    build("Warlord", "Tharn", {"a", "b", "c", "d"});
    ASSERT_TRUE(read_player_info(packet.data(), &record));
    EXPECT_STREQ(record.player_name, "Tharn");
    EXPECT_STREQ(player_info_text(&record, 3), "d");

    // Each row breaks one limit and keeps the others. The terminator counts: 16 characters need 17
    // bytes and 32 need 33, and the last row's texts add up to 201 + 201 + 41 + 2 = 445.
    const struct {
        const char *what;
        std::string first, name;
        std::vector<std::string> texts;
    } refused[] = {
        {"a first text of 16 characters", std::string(16, 'f'), "Tharn", {"a", "b", "c", "d"}},
        {"a name of 32 characters", "Warlord", std::string(32, 'n'), {"a", "b", "c", "d"}},
        {"info texts over 432 bytes", "Warlord", "Tharn", {std::string(200, 'x'), std::string(200, 'y'), std::string(40, 'z'), "d"}},
    };
    for (const auto &row : refused) {
        build(row.first, row.name, row.texts);
        EXPECT_FALSE(read_player_info(packet.data(), &record)) << row.what;
    }
    // Only the header is present, so the reader must check the length before it looks for any
    // string.
    begin_service_packet(packet.data(), _player_info_message);
    EXPECT_FALSE(read_player_info(packet.data(), &record)) << "a message short of its fixed part";
}

TEST(ServiceProtocol, StatusCodesRaiseTheirEvents)
{
    // Different codes can share an event, as 6 and 12 do, and 999 shows that a code outside the
    // listed range still gives an event, the same 21 as codes 0 and 16.
    const struct {
        uint32 code;
        int16 event;
    } rows[] = {{0, 21}, {1, 2}, {2, 1}, {3, 3}, {6, 4}, {8, 0}, {12, 4}, {13, 5}, {14, 6}, {15, 7}, {16, 21}, {999, 21}};
    for (const auto &row : rows)
        EXPECT_EQ(service_status_event(row.code), row.event) << "code " << row.code;
}
