// Sound definitions on generated tags: the checks that refuse a damaged 'soun' tag
// before anything of it is read, sound lists and ambient sounds.
#include "sound_fixture.h"

#include <functional>

using namespace sound_test;

namespace {

// Rewrites a big-endian 32-bit field of a stored 'soun' tag.
void set_field(std::vector<uint8> &bytes, size_t offset, uint32 value) { write_big_endian<uint32>(&bytes[offset], value); }

// Byte offsets of the definition's 32-bit fields within the stored tag. They must be kept in step
// with the record's layout, since the cases below write through them blindly.
constexpr size_t permutation_count_at = 36, list_offset_at = 40, list_size_at = 44, sample_offset_at = 20,
                 sample_size_at = 24;

} // namespace

// Each case damages its own copy of one good sound and stores it under its own name, and all are
// loaded after the map starts. A refused tag still gets a definition index, so callers can hold
// it, but the definition has no permutations, the error is pending and playing it gives NONE.
TEST_F(SoundTest, DamagedSoundTagsAreRefused)
{
    struct damage {
        const char *what;
        std::function<void(std::vector<uint8> &)> apply;
    };
    // Two mono permutations of 128 samples, so two packets of 64 each. The permutation list is two
    // entries of 4 bytes, which is why a list size of 12 is wrong and a list starting 4 bytes
    // before the tag's end runs past it.
    const built_sound two = simple_sound(2, 128);
    const size_t tag_size = sound_tag_bytes(two).size();
    const damage cases[] = {
        {"list past the tag", [&](std::vector<uint8> &b) { set_field(b, list_offset_at, uint32(tag_size - 4)); }},
        {"list size not count x 4", [](std::vector<uint8> &b) { set_field(b, list_size_at, 12); }},
        {"negative list offset", [](std::vector<uint8> &b) { set_field(b, list_offset_at, 0xFFFFFFF0u); }},
        {"samples past the tag", [](std::vector<uint8> &b) { set_field(b, sample_size_at, 0x7FFFFFF0u); }},
        {"samples shorter than the headers", [](std::vector<uint8> &b) { set_field(b, sample_size_at, 40); }},
        {"huge count", [](std::vector<uint8> &b) { set_field(b, permutation_count_at, 0x40000000u); }},
        {"negative count", [](std::vector<uint8> &b) { set_field(b, permutation_count_at, 0xFFFFFFFFu); }},
        {"packet count past the samples",
         [&](std::vector<uint8> &b) {
             // The first permutation header stands at the tag's sample offset, so its position is
             // read from the tag and not assumed. In the header the channel count is at byte 8 and
             // the packet count at byte 16.
             const size_t header = read_big_endian<uint32>(&b[sample_offset_at]);
             // In 32 bits the product wraps to 0xFFFFFFDE, which is -34 when read as signed and
             // would slip under a plain upper limit.
             set_field(b, header + 16, 0xFFFFFFFFu);   // 34 x that overflows 32 bits
         }},
        {"odd stereo packet count",
         [&](std::vector<uint8> &b) {
             const size_t header = read_big_endian<uint32>(&b[sample_offset_at]);
             // A stereo sound needs a packet for each channel, so a count of one can't be split
             // between them.
             write_big_endian<int16>(&b[header + 8], 2);   // 2 mono packets become one odd stereo count
             set_field(b, header + 16, 1);
         }},
    };
    int n = 0;
    for (const damage &c : cases) {
        std::vector<uint8> bytes = sound_tag_bytes(two);
        c.apply(bytes);
        // Counting from 10 keeps the names at four characters, dm10 to dm18 for the nine cases.
        // The loading loop below must build them in the same way to meet the same tags.
        const std::string name = "dm" + std::to_string(n++ + 10);
        add_tag(sound_group_tag, name.c_str(), bytes);
    }
    new_map();
    n = 0;
    for (const damage &c : cases) {
        const std::string name = "dm" + std::to_string(n++ + 10);
        // Cleared for each case, or the error left by the one before would satisfy the check for
        // this one.
        clear_pending_error();
        const int16 sound = load_sound(name.c_str());
        ASSERT_NE(sound, NONE) << c.what;
        EXPECT_EQ(get_sound_definition(sound)->permutation_count, 0) << c.what;
        EXPECT_EQ(playable_permutation_count(sound), 0) << c.what;
        EXPECT_EQ(pending_error_kind(), error_data_corrupted) << c.what;
        EXPECT_EQ(play_sound(sound, NONE, nullptr, 256), NONE) << c.what;
    }
}

// The counterpart of the damaged tags: a good one loads with no error pending.
TEST_F(SoundTest, SoundLoadsWithItsPermutationList)
{
    built_sound b = simple_sound(3, 64);
    // Only the middle entry is changed, so reading 1000 back at index 1 shows that the list
    // entries are both byte-swapped and indexed rightly.
    b.permutations[1].chance = 1000;
    add_sound("good", b);
    new_map();
    const int16 sound = load_sound("good");
    ASSERT_NE(sound, NONE);
    EXPECT_EQ(pending_error_kind(), error_none);
    EXPECT_EQ(playable_permutation_count(sound), 3);
    EXPECT_EQ(sound_permutation_list(sound)[1].chance, 1000);
    const sound_definition *d = get_sound_definition(sound);
    EXPECT_EQ(d->loudness, 1);
    EXPECT_EQ(d->channel_count, 0);
    EXPECT_EQ(d->caption_list_index, NONE);
}

// The definition keeps the stored count of 20 while playing is limited to the first 16. Forty
// draws are more than two full rounds of 16, so an index beyond the limit would have had its turn.
TEST_F(SoundTest, OnlySixteenPermutationsArePlayable)
{
    add_sound("many", simple_sound(20, 64));
    new_map();
    const int16 sound = load_sound("many");
    EXPECT_EQ(get_sound_definition(sound)->permutation_count, 20);
    EXPECT_EQ(playable_permutation_count(sound), 16);
    for (int i = 0; i < 40; ++i)
        EXPECT_LT(select_permutation(sound), 16);
}

// An empty sound is valid, unlike a damaged one: it loads with no error pending, and both choosing
// a permutation and playing give NONE.
TEST_F(SoundTest, ZeroPermutationSoundLoadsButNeverPlays)
{
    add_sound("none", built_sound{});
    new_map();
    const int16 sound = load_sound("none");
    ASSERT_NE(sound, NONE);
    EXPECT_EQ(pending_error_kind(), error_none);
    EXPECT_EQ(select_permutation(sound), NONE);
    EXPECT_EQ(play_sound(sound, NONE, nullptr, 256), NONE);
}

// NONE comes back for two reasons: the entry itself names no sound, or the index lies outside the
// list.
TEST_F(SoundTest, SoundListEntriesPastTheCountAreNone)
{
    add_sound("snd0", simple_sound());
    add_sound("snd1", simple_sound());
    add_tag(sound_list_group_tag, "lst3",
            sound_list_tag_bytes({name_to_tag("snd0"), name_to_tag("snd1"), tag(NONE)}));
    // A stored count above 30 is held at 30.
    std::vector<uint8> big = sound_list_tag_bytes({name_to_tag("snd0")});
    // The count is the first 16-bit field of the list tag. It now claims 200 entries although only
    // one sound is named.
    write_big_endian<int16>(big.data(), 200);
    add_tag(sound_list_group_tag, "lbig", big);
    new_map();
    const int16 list = get_definition(get_sound_list_definitions(), name_to_tag("lst3"));
    ASSERT_NE(list, NONE);
    EXPECT_EQ(get_sound_list_entry(list, 0), load_sound("snd0"));
    EXPECT_EQ(get_sound_list_entry(list, 1), load_sound("snd1"));
    // Index 2 is within the count of 3 but its entry is NONE. Index 3 is past the count, and -1
    // checks the lower bound.
    EXPECT_EQ(get_sound_list_entry(list, 2), NONE);
    EXPECT_EQ(get_sound_list_entry(list, 3), NONE);
    EXPECT_EQ(get_sound_list_entry(list, -1), NONE);
    const int16 big_list = get_definition(get_sound_list_definitions(), name_to_tag("lbig"));
    EXPECT_EQ(get_sound_list_entry(big_list, 0), load_sound("snd0"));
    // With the count held at 30, index 29 is the last one inside it and names nothing, while 30 is
    // the first one outside.
    EXPECT_EQ(get_sound_list_entry(big_list, 29), NONE);
    EXPECT_EQ(get_sound_list_entry(big_list, 30), NONE);
}

// The names in the tag become definition indices, the same ones load_sound gives. A name that no
// tag bears becomes NONE in that field alone, and the ambient sound itself still loads.
TEST_F(SoundTest, AmbientSoundResolvesItsSounds)
{
    add_sound("wind", simple_sound());
    built_ambient_sound a;
    a.looping_sound = name_to_tag("wind");
    add_tag(ambient_sound_group_tag, "amb1", ambient_sound_tag_bytes(a));
    built_ambient_sound missing;
    missing.looping_sound = name_to_tag("nope");
    add_tag(ambient_sound_group_tag, "amb2", ambient_sound_tag_bytes(missing));
    new_map();
    const int16 ambient = get_definition(get_ambient_sound_definitions(), name_to_tag("amb1"));
    const ambient_sound_definition *d = get_ambient_sound_definition(ambient);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->looping_sound_index, load_sound("wind"));
    EXPECT_EQ(d->random_sound_index, NONE);
    EXPECT_EQ(d->full_volume_distance, 6144);
    const int16 broken = get_definition(get_ambient_sound_definitions(), name_to_tag("amb2"));
    EXPECT_EQ(get_ambient_sound_definition(broken)->looping_sound_index, NONE);
}

// Needs no fixture, since it only measures the swap tables. A table that covers fewer or more
// bytes than its record would leave fields unswapped or shift every record after the first. The 4
// and 32 are also the strides that the tag's permutation list and headers are read by.
TEST(SoundRecords, ByteSwapDefinitionsCoverTheRecords)
{
    EXPECT_EQ(byte_swap_definition_size(sound_definition_byte_swap), 64);
    EXPECT_EQ(byte_swap_definition_size(sound_permutation_entry_byte_swap), 4);
    EXPECT_EQ(byte_swap_definition_size(sound_permutation_header_byte_swap), 32);
    EXPECT_EQ(byte_swap_definition_size(sound_list_definition_byte_swap), 256);
    EXPECT_EQ(byte_swap_definition_size(ambient_sound_definition_byte_swap), 64);
    EXPECT_EQ(byte_swap_definition_size(sound_preferences_byte_swap), 8);
}
