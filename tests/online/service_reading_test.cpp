// What the client makes of the bytes a service sends: whole packets dispatched in
// order, partial ones kept, and every bound of the protocol's records held (a stream
// that cannot be read further is given up; a record that breaks its bounds is
// dropped), as one table.
#include "online/service_connection.h"
#include "online/service_protocol.h"
#include "online/service_rooms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace vask;

namespace {

// One call of the event procedure. Only the event and the length are kept, since the data pointer
// is not stored.
struct raised_event {
    int16 event;
    int32 length;
};
// Shared by the fixture's tests and filled by record_event during a poll. SetUp empties it, so
// counts start at zero for each connection.
std::vector<raised_event> raised;

void record_event(int16 event, const void *, int32 length, void *) { raised.push_back({event, length}); }

// Opens one connection per test that reports to record_event. Some tests call TearDown and SetUp
// themselves between rows, because a failed connection would otherwise carry over into the next
// case.
struct reading_connection : testing::Test {
    void SetUp() override
    {
        raised.clear();
        login_settings settings = {};
        ASSERT_TRUE(begin_service_connection(record_event, &settings, nullptr));
    }
    void TearDown() override { close_service_connection(); }

    // Queues the bytes and polls once. The tests rely on that single poll dispatching every whole
    // packet waiting, including those queued earlier without a poll.
    static void feed(const std::vector<uint8> &bytes)
    {
        queue_service_bytes(bytes.data(), int32(bytes.size()));
        poll_service_connection();
    }
};

std::vector<uint8> message(uint16 type, const std::vector<uint8> &body = {})
{
    // The header is 8 bytes, big-endian: the magic at 0, the type at 2 and the length at 4. The
    // length counts the header too, so a 2-byte body gives 10.
    std::vector<uint8> packet(8 + body.size());
    write_big_endian<uint16>(packet.data(), 0xDEAD);
    write_big_endian<uint16>(packet.data() + 2, type);
    write_big_endian<uint32>(packet.data() + 4, uint32(packet.size()));
    std::copy(body.begin(), body.end(), packet.begin() + 8);
    return packet;
}

// Changes only the length the header claims. The bytes themselves stay as they were, so claim and
// content can disagree.
std::vector<uint8> with_length(std::vector<uint8> packet, uint32 length)
{
    write_big_endian<uint32>(packet.data() + 4, length);
    return packet;
}

std::vector<uint8> text_body(const std::string &text, bool terminated = true)
{
    std::vector<uint8> body(text.begin(), text.end());
    if (terminated)
        body.push_back(0);
    return body;
}

// The code's four bytes followed by a terminated text, 9 bytes in all.
std::vector<uint8> status_body(uint32 code)
{
    std::vector<uint8> body(4);
    // The width written follows from the type of code, so it must stay uint32 for the text to
    // begin at offset 4.
    write_big_endian(body.data(), code);
    const std::vector<uint8> text = text_body("text");
    body.insert(body.end(), text.begin(), text.end());
    return body;
}

} // namespace

TEST_F(reading_connection, PacketsAreDispatchedWholeInOrderAndAPartialOneWaits)
{
    // 12 bytes, the text "one" with its terminator behind the header. With the 8 of the second
    // packet the stream is 20 long, so the first feed takes 15 and leaves 3 bytes of a header
    // waiting.
    std::vector<uint8> stream = message(_server_text_message, text_body("one"));
    const std::vector<uint8> second = message(_version_query_message);
    stream.insert(stream.end(), second.begin(), second.end());
    // The first packet whole, then the second's header cut in two.
    feed(std::vector<uint8>(stream.begin(), stream.end() - 5));
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].event, _service_server_text);
    feed(std::vector<uint8>(stream.end() - 5, stream.end()));
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[1].event, _service_version_query) << "a total length of exactly 8 is an empty body";
    EXPECT_FALSE(service_connection_failed());
}

TEST_F(reading_connection, StatusCodesMarkARoomAcceptedOrTheConnectionFailed)
{
    feed(message(_status_message, status_body(8)));
    EXPECT_TRUE(service_room_accepted());
    EXPECT_FALSE(service_connection_failed());
    for (const uint32 code : {6u, 12u, 13u, 14u, 15u}) {
        // Each code needs a connection that has not failed yet, and an empty record for the count
        // of one event below.
        TearDown();
        SetUp();
        feed(message(_status_message, status_body(code)));
        EXPECT_TRUE(service_connection_failed()) << "code " << code;
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].event, service_status_event(code));
    }
}

TEST_F(reading_connection, ClientTypesAndUnknownTypesAreIgnored)
{
    // All go through one connection, so each ignored packet must also be stepped over by its
    // length for the next header to be found.
    for (const uint16 type : {4, 11, 22, 99, 100, 102, 108, 110, 150, 203, 9999})
        feed(message(type, text_body("x")));
    EXPECT_TRUE(raised.empty());
    EXPECT_FALSE(service_connection_failed());
}

// Streams that cannot be read further: the connection is given up and nothing after
// the bad header is dispatched.
TEST_F(reading_connection, AHeaderNoPacketCanHaveGivesTheStreamUp)
{
    // The untouched packet is 10 bytes long. 7 is less than a header, 16385 is one more than the
    // largest total accepted, and 0xFFFFFFFF would be -1 if it were taken as a signed number.
    const struct {
        const char *what;
        std::vector<uint8> bytes;
    } rows[] = {
        {"a total of 7", with_length(message(_server_text_message, text_body("x")), 7)},
        {"a total of 16385", with_length(message(_server_text_message, text_body("x")), 16385)},
        {"a total of 4 GiB", with_length(message(_server_text_message, text_body("x")), 0xFFFFFFFF)},
        {"another magic", [] {
             std::vector<uint8> m = message(_server_text_message, text_body("x"));
             // Turns the magic 0xDEAD into 0xBEAD.
             m[0] = 0xBE;
             return m;
         }()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        std::vector<uint8> bytes = row.bytes;
        // A sound packet behind the bad header: a reader that searched for the next magic would
        // raise its event and fail the row.
        const std::vector<uint8> after = message(_version_query_message);
        bytes.insert(bytes.end(), after.begin(), after.end());
        feed(bytes);
        EXPECT_TRUE(raised.empty());
        EXPECT_TRUE(service_connection_failed());
    }
}

// Records that break their bounds: the message (or entry) is dropped, the stream goes on.
TEST(ServiceBounds, RecordsBreakingTheirBoundsAreDroppedAndTheStreamGoesOn)
{
    reset_service_rooms();
    service_dialog_state *state = get_service_dialog_state();
    // The body really has room for 51 entries of 8 bytes after its 4-byte head, so it is the count
    // that breaks the bound, not a short body.
    std::vector<uint8> order(4 + 8 * 51);
    write_big_endian<uint16>(order.data() + 2, 51);
    // Two 24-byte entries, slot 128 and then slot 3. The row expects one room afterwards: the bad
    // entry is dropped alone and the one behind it is still read.
    std::vector<uint8> rooms(24 * 2);
    write_big_endian<uint16>(rooms.data(), 128);
    write_big_endian<uint16>(rooms.data() + 24, 3);
    write_big_endian<uint32>(rooms.data() + 24 + 4, 0x7F000001);
    // The fixed size includes the 8-byte header, so the finished packet is exactly one byte short
    // of it.
    std::vector<uint8> short_info(player_info_fixed_size - 8 - 1, 0);
    std::vector<uint8> unterminated_chat(24 + 10, 'A');
    write_big_endian<uint16>(unterminated_chat.data(), 0);
    write_big_endian<uint16>(unterminated_chat.data() + 2, uint16(unterminated_chat.size()));

    const struct {
        const char *what;
        std::vector<uint8> bytes;
        std::function<bool()> dropped;
    } rows[] = {
        {"an order table of 51 entries", message(_player_order_table_message, order),
         [] {
             // Starts at -1 so that a count of 0 must have been written by the call.
             int16 count = -1;
             get_player_order_table(&count);
             return count == 0;
         }},
        {"a room in slot 128", message(_room_list_message, rooms), [] { return !room_exists(0) && count_rooms() == 1; }},
        {"player information short of its fixed part", message(_player_info_message, short_info),
         [] { return !get_service_dialog_flags()->player_info_arrived; }},
    };
    login_settings settings = {};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        reset_service_rooms();
        state->state = _service_in_room;
        // The real event procedure is used here instead of record_event, because the rows check
        // what reaches the room and dialog state.
        ASSERT_TRUE(begin_service_connection(service_event_proc, &settings, state));
        std::vector<uint8> bytes = row.bytes;
        queue_service_bytes(bytes.data(), int32(bytes.size()));
        poll_service_connection();
        EXPECT_TRUE(row.dropped());
        EXPECT_FALSE(service_connection_failed());
        close_service_connection();
    }
    reset_service_rooms();
}

TEST_F(reading_connection, BytesThatDoNotFitCloseTheStreamAfterEveryWholePacketBeforeThem)
{
    // More than the queue holds, never read: what fitted is read in order, nothing is
    // dropped from the middle, and the stream is given up with its reason.
    const std::vector<uint8> line = message(_server_text_message, text_body(std::string(1000, 'x')));
    // Each line takes 1009 bytes (8 + 1000 + 1), and one byte of the queue's size is not counted
    // as usable. The 40 copies, 40360 bytes, must exceed the queue for this test to mean anything.
    const int32 fitting = (service_queue_size - 1) / int32(line.size());
    for (int i = 0; i < 40; ++i)
        queue_service_bytes(line.data(), int32(line.size()));
    const std::vector<uint8> last = message(_version_query_message);
    // Queued after the loss. Small as it is, it must not be read, or the count below would be one
    // higher.
    queue_service_bytes(last.data(), int32(last.size()));
    poll_service_connection();
    ASSERT_EQ(raised.size(), size_t(fitting));
    for (const raised_event &e : raised)
        EXPECT_EQ(e.event, _service_server_text);
    EXPECT_TRUE(service_connection_failed());
    EXPECT_EQ(service_failure_reason(), _service_overflowed);
    feed(last);
    EXPECT_EQ(raised.size(), size_t(fitting)) << "nothing is read after the loss";
}

TEST_F(reading_connection, PacketsUpToTheLargestTheReaderAcceptsArriveWholeBehindAnUnreadOne)
{
    // As the notifier queues them, a piece at a time, behind a short packet not yet
    // read: both are read, in order, and the stream goes on.
    for (const uint32 length : {16383u, 16384u}) {
        // The connection is kept for both lengths, so the record is emptied by hand.
        raised.clear();
        const std::vector<uint8> short_one = message(_version_query_message);
        // 9 is the header and the text's terminator: 16384 - 9 leaves 16375 letters.
        const std::vector<uint8> big = message(_server_text_message, text_body(std::string(length - 9, 'b')));
        ASSERT_EQ(big.size(), length);
        queue_service_bytes(short_one.data(), int32(short_one.size()));
        for (size_t at = 0; at < big.size(); at += service_receive_piece)
            queue_service_bytes(big.data() + at, int32(std::min<size_t>(service_receive_piece, big.size() - at)));
        // Queues a third packet and makes the only poll of the round, hence three events.
        feed(short_one);
        ASSERT_EQ(raised.size(), 3u) << length;
        EXPECT_EQ(raised[0].event, _service_version_query);
        EXPECT_EQ(raised[1].event, _service_server_text);
        EXPECT_EQ(raised[2].event, _service_version_query);
        EXPECT_FALSE(service_connection_failed()) << length;
    }
}

TEST(ServiceAuthentication, ThePasswordItselfIsSentOnlyWhenAllowed)
{
    uint8 salt[16];
    for (int i = 0; i < 16; ++i)
        salt[i] = uint8(i * 17 + 3);
    uint8 response[16];
    EXPECT_FALSE(encode_service_password("open sesame", salt, response, _password_in_clear, false));
    ASSERT_TRUE(encode_service_password("open sesame", salt, response, _password_in_clear, true));
    // The 11 letters are followed by 5 zero bytes.
    uint8 expected[16] = {};
    std::memcpy(expected, "open sesame", 11);
    EXPECT_EQ(std::memcmp(response, expected, 16), 0) << "zero-filled to 16 bytes";

    // Type 1 with an empty password: a terminator and 15 pad bytes, then three passes;
    // every salt byte changes the answer.
    ASSERT_TRUE(encode_service_password("", salt, response, _salted_password, false));
    uint8 block[16];
    std::memset(block, authentication_pad_byte, 16);
    block[0] = 0;
    // The expected answer, worked out separately from the encoder. Byte 0 is touched by the first
    // pass alone: 0 ^ 3 stays 3.
    uint8 r[16];
    for (int i = 0; i < 16; ++i)
        r[i] = uint8(block[i] ^ salt[i]);
    // Runs upwards in place, so each byte takes in its already changed neighbour and depends on
    // all salt bytes up to its own.
    for (int i = 1; i < 16; ++i)
        r[i] = uint8(r[i] ^ r[i - 1]);
    // Keeps the low 8 bits of the product and inverts them: 3 * 5 = 0x0F would give 0xF0. Order
    // matters here as well.
    for (int i = 1; i < 16; ++i)
        r[i] = uint8(~uint8(r[i] * r[i - 1]));
    EXPECT_EQ(std::memcmp(response, r, 16), 0);
    for (int i = 0; i < 16; ++i) {
        uint8 other_salt[16], other[16];
        std::memcpy(other_salt, salt, 16);
        other_salt[i] ^= 0x40;
        encode_service_password("", other_salt, other, _salted_password, false);
        EXPECT_NE(std::memcmp(other, response, 16), 0) << "salt byte " << i;
    }
    // The call still succeeds. The response held the salted answer, starting with 3, so the zeros
    // must have been written over it.
    ASSERT_TRUE(encode_service_password("x", salt, response, 9, false)) << "another type answers zeros";
    EXPECT_EQ(std::memcmp(response, std::vector<uint8>(16, 0).data(), 16), 0);
}
