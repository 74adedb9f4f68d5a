// The canonical state encoder: the bytes of each field big-endian at its own width
// (whatever the machine's order or char's sign), the element's index among them, a
// CRC per part and the whole as the CRC of the parts', and a dump that names every
// element and field without changing any CRC.
#include "cseries/state_encoding.h"

#include "cseries/crc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace vask;

namespace {

struct encoded_record {
    int16 small;
    uint32 word;
    char name[3];
    world_point2d at;
    int8 signed_byte;
};

void encode_record(state_encoder *e, int32 index, const encoded_record &r)
{
    begin_state_element(e, "record", index);
    encode_state_field(e, "small", r.small);
    encode_state_field(e, "word", r.word);
    encode_state_field(e, "name", r.name);
    encode_state_field(e, "at", r.at);
    encode_state_field(e, "signed_byte", r.signed_byte);
}

constexpr encoded_record sample = {-2, 0x01020304u, {'a', char(0xE9), 0}, {5, -6}, -1};

state_crcs encode_sample(FILE *dump = nullptr, const encoded_record &r = sample)
{
    state_encoder e;
    begin_state_encoding(&e, dump);
    begin_state_part(&e, _state_paths);
    encode_record(&e, 7, r);
    return finish_state_encoding(&e);
}

std::string read_all(FILE *file)
{
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;)
        text.push_back(char(c));
    return text;
}

} // namespace

TEST(StateEncoding, FieldsEnterTheirPartBigEndianAfterTheElementsIndex)
{
    const std::vector<uint8> expected = {
        0, 0, 0, 7,                 // the element's index
        0xFF, 0xFE,                 // small
        1, 2, 3, 4,                 // word
        'a', 0xE9, 0,               // name, each char one unsigned byte
        0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0xFA,   // at.x, at.y
        0xFF,                       // signed_byte
    };
    const state_crcs crcs = encode_sample();
    EXPECT_EQ(crcs.parts[_state_paths], crc32_of_memory(expected.data(), int32(expected.size())));
    // A part nothing was written to keeps the CRC of no bytes.
    EXPECT_EQ(crcs.parts[_state_monsters], 0u);
    std::vector<uint8> parts;
    for (uint32 part : crcs.parts)
        for (int b = 0; b < 4; ++b)
            parts.push_back(uint8(part >> (24 - 8 * b)));
    EXPECT_EQ(crcs.whole, crc32_of_memory(parts.data(), int32(parts.size())));
}

TEST(StateEncoding, EveryFieldAndTheIndexChangeTheCrc)
{
    const uint32 base = encode_sample().whole;
    encoded_record changed = sample;
    changed.name[1] = 'b';
    EXPECT_NE(encode_sample(nullptr, changed).whole, base);
    changed = sample;
    changed.at.y = 6;
    EXPECT_NE(encode_sample(nullptr, changed).whole, base);
    changed = sample;
    changed.signed_byte = 1;
    EXPECT_NE(encode_sample(nullptr, changed).whole, base);

    state_encoder e;
    begin_state_encoding(&e);
    begin_state_part(&e, _state_paths);
    encode_record(&e, 8, sample);
    EXPECT_NE(finish_state_encoding(&e).whole, base) << "the same record in another slot";
}

TEST(StateEncoding, TheDumpNamesEachElementAndFieldAndLeavesTheCrcsAlone)
{
    FILE *dump = std::tmpfile();
    ASSERT_NE(dump, nullptr);
    const state_crcs dumped = encode_sample(dump);
    const std::string text = read_all(dump);
    std::fclose(dump);
    EXPECT_EQ(dumped.whole, encode_sample().whole);
    EXPECT_EQ(text, "== paths\n"
                    "record[7].small = -2\n"
                    "record[7].word = 16909060\n"
                    "record[7].name[0] = 97\n"
                    "record[7].name[1] = 233\n"
                    "record[7].name[2] = 0\n"
                    "record[7].at.x = 5\n"
                    "record[7].at.y = -6\n"
                    "record[7].signed_byte = -1\n");
}

TEST(StateEncoding, ALongRunOfFieldsGivesTheCrcOfAllItsBytes)
{
    // More bytes than the encoder buffers at once (4 KB).
    state_encoder e;
    begin_state_encoding(&e);
    begin_state_part(&e, _state_objects);
    std::vector<uint8> expected;
    for (uint32 i = 0; i < 3000; ++i) {
        encode_state_field(&e, "value", uint32(i * 2654435761u));
        for (int b = 0; b < 4; ++b)
            expected.push_back(uint8((i * 2654435761u) >> (24 - 8 * b)));
    }
    EXPECT_EQ(finish_state_encoding(&e).parts[_state_objects], crc32_of_memory(expected.data(), int32(expected.size())));
}
