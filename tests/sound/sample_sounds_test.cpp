// The sample data's sounds: every 'soun' tag loads and decodes every permutation,
// the ambient sounds resolve their loops, the announcement list names a sound and a
// text for each of its 28 announcements (each number its callers queue saying what they
// mean by it), and the first level's narration speaks.
#include "sound_fixture.h"

#include <string>


using namespace sound_test;

namespace {

class SampleSounds : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        set_file_data_root(VASK_TEST_DATA_DIR);
        dispose_tag_files();
        ASSERT_TRUE(load_tag_files(nullptr, 0, -1));
        new_map();
        clear_pending_error();
    }
};

const char *const sample_sounds[] = {"swrd", "arlw", "arim", "dthc", "step", "wndl", "musl",
                                      "watl", "crkl", "clik", "chm0", "chm1", "chm2", "01nv"};

} // namespace

TEST_F(SampleSounds, EverySoundDecodes)
{
    for (const char *name : sample_sounds) {
        const int16 sound = load_sound(name);
        ASSERT_NE(sound, NONE) << name;
        ASSERT_GT(playable_permutation_count(sound), 0) << name;
        ASSERT_TRUE(load_sound_for_playing(sound)) << name;
        for (int16 p = 0; p < playable_permutation_count(sound); ++p) {
            const sound_permutation_header *h = get_sound_permutation(sound, p);
            ASSERT_NE(h, nullptr);
            EXPECT_TRUE(h->flags & _permutation_playable);
            EXPECT_GT(h->packet_count, 22050u / 60) << name;
            // Not silence: the samples reach a good part of full scale.
            const int16 *samples = get_permutation_samples(sound, p);
            int32 peak = 0;
            for (uint32 i = 0; i < h->packet_count; ++i)
                peak = std::max<int32>(peak, std::abs(int32(samples[i])));
            EXPECT_GT(peak, 8000) << name << " " << p;
        }
    }
    EXPECT_EQ(playable_permutation_count(load_sound("swrd")), 3);
    EXPECT_EQ(playable_permutation_count(load_sound("step")), 4);
    EXPECT_EQ(get_sound_permutation(load_sound("wndl"), 0)->channels, 2);
    EXPECT_EQ(pending_error_kind(), error_none);
}

TEST_F(SampleSounds, AmbientsAndAnnouncementsResolve)
{
    for (const char *name : {"wind", "watr", "amfi", "musi"}) {
        const int16 ambient = get_definition(get_ambient_sound_definitions(), name_to_tag(name));
        ASSERT_NE(ambient, NONE) << name;
        EXPECT_NE(get_ambient_sound_definition(ambient)->looping_sound_index, NONE) << name;
    }
    initialize_interface_sounds_for_new_map();
    const int16 list = get_definition(get_sound_list_definitions(), name_to_tag("inns"));
    const int16 texts = load_string_list(name_to_tag("ings"));
    ASSERT_NE(texts, NONE);
    for (int16 n = 0; n < 28; ++n) {
        EXPECT_NE(get_sound_list_entry(list, n), NONE) << n;
        EXPECT_NE(get_string_from_list(texts, n), nullptr) << n;
    }
    EXPECT_EQ(get_sound_list_entry(list, 28), NONE);
    // Every number a caller queues, what the caller means by it, and a phrase its text
    // must hold to say so.
    const struct {
        int16 number;
        const char *meaning;
        const char *phrase;
    } said[] = {
        {0, "five minutes of the time limit remain", "Five minutes"},
        {1, "one minute remains", "One minute"},
        {2, "thirty seconds remain", "Thirty seconds"},
        {3, "a team has taken every owner's flag but one", "one more flag"},
        {5, "the time ran out with the outcome undecided", "Overtime"},
        {6, "the postgame begins", "battle is over"},
        {7, "a unit of the local player was killed", "a unit has fallen"},
        {8, "more of them were killed before that was said", "units are falling"},
        {9, "a team of one player is eliminated", "A player has been eliminated"},
        {10, "a team of several players is eliminated", "A team has been eliminated"},
        {11, "a fixed flag has a new holder", "captured"},
        {12, "a fixed flag is disputed by two teams", "contested"},
        {13, "a fixed flag the local team held has been taken", "You have lost a flag"},
        {14, "a carried flag has a new holder", "picked up"},
        {15, "a carried flag is disputed by two teams", "carried flag is contested"},
        {16, "a carried flag the local team held has been taken", "lost the flag you carried"},
        {19, "a unit of the local player went to another", "left your command"},
        {20, "a unit joined the local player, or reinforcements came into play on its team",
         "Reinforcements"},
        {21, "a chat message to all", "to all"},
        {22, "a chat message to the team", "to your team"},
        {23, "the local team carried a flag over a goal line", "Your team has scored"},
        {24, "another team carried a flag over a goal line", "Another team has scored"},
        {25, "the pregame ended and the timed battle begins", "battle begins"},
        {26, "the local team made an alliance", "alliance has been made"},
        {27, "the local team broke an alliance, or every alliance was broken", "Alliances have been broken"},
    };
    for (const auto &s : said) {
        const char *text = get_string_from_list(texts, s.number);
        ASSERT_NE(text, nullptr) << s.number;
        EXPECT_TRUE(std::string(text).find(s.phrase) != std::string::npos)
            << s.number << " (" << s.meaning << ") reads \"" << text << "\"";
    }
    EXPECT_EQ(pending_error_kind(), error_none);
}

TEST_F(SampleSounds, TheFirstLevelsNarrationIsHeardInTheMix)
{
    // The level's header names its narration's voice at byte 256, big-endian.
    const uint32 level = find_tag(four_cc("mesh"), name_to_tag("01lv"));
    uint8 word[4] = {};
    ASSERT_TRUE(tag_file_read(level, 256, 4, word));
    const tag voice_tag = tag(uint32(word[0]) << 24 | uint32(word[1]) << 16 | uint32(word[2]) << 8 | word[3]);
    const int16 voice = get_definition(get_sound_definitions(), voice_tag);
    ASSERT_NE(voice, NONE) << "level one names no narration sound in the data";
    // A spoken phrase, not a blip: over a second of it.
    ASSERT_TRUE(load_sound_for_playing(voice));
    EXPECT_GT(get_sound_permutation(voice, 0)->packet_count, 22050u);

    play_narration_sound(voice);
    EXPECT_TRUE(is_sound_playing(voice));
    // Mixed into a buffer, a tenth of a second in: the voice is there, not silence.
    std::vector<int16> out(2 * 2205 * 4, 0);
    mix_sound_voices(nullptr, reinterpret_cast<uint8 *>(out.data()), int(out.size() * 2));
    int32 peak = 0;
    for (size_t i = out.size() / 2; i < out.size(); ++i)
        peak = std::max<int32>(peak, std::abs(int32(out[i])));
    EXPECT_GT(peak, 1000);
    EXPECT_EQ(pending_error_kind(), error_none);
}
