// Interface announcements (the queue, the pause, the texts) and the ambient
// channels (merging, the two strongest sources, random sounds, the background).
#include "sound_fixture.h"

#include <cstring>
#include <set>

using namespace sound_test;

namespace {

class Announcements : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        for (int i = 0; i < 4; ++i)
            add_sound(("an0" + std::to_string(i)).c_str(), simple_sound(1, 256));
        std::vector<tag> sounds;
        for (int i = 0; i < 30; ++i)
            sounds.push_back(i == 5 ? tag(NONE) : name_to_tag(("an0" + std::to_string(i % 4)).c_str()));
        add_tag(sound_list_group_tag, "inns", sound_list_tag_bytes(sounds));
        std::vector<std::string> texts;
        for (int i = 0; i < 30; ++i)
            texts.push_back(i == 6 ? " " : "text " + std::to_string(i));
        add_string_list("ings", texts);
        new_map();
        initialize_interface_sounds_for_new_map();
    }
    std::vector<int16> queued()
    {
        int16 numbers[4];
        const int16 n = queued_interface_sounds(numbers);
        return std::vector<int16>(numbers, numbers + n);
    }
    // Ends whatever plays, as the mixer would.
    void end_voices()
    {
        for (int16 v = 0; v < number_of_voices; ++v)
            stop_voice(v);
    }
};

} // namespace

TEST_F(Announcements, RepeatedSevenBecomesEight)
{
    queue_interface_sound(7);
    queue_interface_sound(7);
    queue_interface_sound(7);
    EXPECT_EQ(queued(), std::vector<int16>({8}));
}

TEST_F(Announcements, QueueHoldsFourAndDropsDuplicates)
{
    for (int16 n : {3, 9, 3, 10, 27, 25})
        queue_interface_sound(n);
    EXPECT_EQ(queued(), std::vector<int16>({3, 9, 10, 27}));
}

TEST_F(Announcements, MutedQueuesNothing)
{
    set_sounds_muted(true);
    queue_interface_sound(3);
    EXPECT_TRUE(queued().empty());
}

TEST_F(Announcements, OnePlaysAtATimeWithAPause)
{
    queue_interface_sound(3);
    queue_interface_sound(5);   // no sound: its text alone
    queue_interface_sound(6);   // a sound, and a text that is only a space
    update_interface_sounds(1);   // the pause starts full
    EXPECT_EQ(world.messages, std::vector<std::string>({"text 3"}));
    EXPECT_TRUE(is_sound_playing(get_sound_list_entry(get_definition(get_sound_list_definitions(),
                                                                     name_to_tag("inns")),
                                                      3)));
    update_interface_sounds(30);
    EXPECT_EQ(world.messages.size(), 1u) << "never over a playing one";
    end_voices();
    update_interface_sounds(1);   // notices the end; the pause starts
    for (int i = 0; i < 21; ++i)
        update_interface_sounds(1);
    EXPECT_EQ(world.messages.size(), 1u) << "21 ticks are not enough";
    update_interface_sounds(1);
    update_interface_sounds(1);
    ASSERT_EQ(world.messages.size(), 2u);
    EXPECT_EQ(world.messages[1], "text 5");
    // Entry 5 has no sound: playing stays none, and 6 follows after another pause.
    update_interface_sounds(22);
    update_interface_sounds(1);
    EXPECT_EQ(world.messages.size(), 2u) << "a space alone is not posted";
    EXPECT_TRUE(queued().empty());
}

// An announcement asked for again soon after it was played is dropped, not shown a
// second time: a run of losses says "under attack" once. Each row plays the first
// number (until it shows), lets the given ticks pass (asking for the second number every 20 ticks
// when the row says so), then asks for the second and runs until it could play.
TEST_F(Announcements, OneJustPlayedIsDroppedRatherThanRepeated)
{
    struct row {
        int16 first, second;
        int32 ticks;
        bool asked_meanwhile;
        bool second_shown;
    };
    const row rows[] = {
        {7, 7, 0, false, false},     // asked again while it plays
        {7, 7, 100, false, false},   // soon after it ended
        {7, 8, 100, false, false},   // "heavy attack" says the same
        {3, 3, 250, false, false},
        {7, 7, 600, true, false},    // asked for all along: the run stays quiet
        {7, 7, 400, false, true},    // a later attack is told again
        {7, 3, 0, false, true},      // another announcement follows at once
    };
    for (const row &r : rows) {
        initialize_interface_sounds_for_new_map();
        end_voices();
        world.messages.clear();
        queue_interface_sound(r.first);
        for (int32 t = 0; t < 30 && world.messages.empty(); ++t)   // "under attack" waits a pause
            update_interface_sounds(1);
        ASSERT_EQ(world.messages.size(), 1u);
        if (r.ticks > 0)
            end_voices();
        for (int32 t = 0; t < r.ticks; ++t) {
            if (r.asked_meanwhile && t % 20 == 0)
                queue_interface_sound(r.second);
            update_interface_sounds(1);
        }
        queue_interface_sound(r.second);
        end_voices();
        for (int32 t = 0; t < 30; ++t)
            update_interface_sounds(1);
        EXPECT_EQ(world.messages.size(), r.second_shown ? 2u : 1u)
            << r.first << " then " << r.second << " after " << r.ticks << " ticks";
    }
}

namespace {

class Ambients : public SoundTest {
protected:
    int16 ambient(const char *name, const char *loop, const char *random = nullptr)
    {
        built_ambient_sound a;
        if (loop)
            a.looping_sound = name_to_tag(loop);
        if (random)
            a.random_sound = name_to_tag(random);
        a.interval_base = 0;
        a.interval_spread = 0;
        add_tag(ambient_sound_group_tag, name, ambient_sound_tag_bytes(a));
        return NONE;
    }
    int16 load_ambient(const char *name) { return get_definition(get_ambient_sound_definitions(), name_to_tag(name)); }
};

} // namespace

TEST_F(Ambients, FiresOfOneAmbientMergeIntoOneChannel)
{
    add_sound("crkl", simple_sound());
    ambient("fire", "crkl");
    new_map();
    const int16 fire = load_ambient("fire");
    world.fires = {{{100, 0, 0}, fire, 100}, {{200, 0, 0}, fire, 200}, {{300, 0, 0}, fire, 150}};
    tick();
    update_sounds(1);
    EXPECT_EQ(get_sound_channel(5)->sound, load_sound("crkl"));
    EXPECT_EQ(get_sound_channel(5)->parameters.volume, 200) << "the loudest of the three";
    EXPECT_EQ(get_sound_channel(6)->sound, NONE);
    EXPECT_EQ(voice_status(5), 2);
    // The fires go out: both channels stop.
    world.fires.clear();
    tick();
    update_sounds(1);
    EXPECT_EQ(get_sound_channel(5)->sound, NONE);
}

TEST_F(Ambients, TheTwoStrongestSourcesPlay)
{
    const char *sounds[] = {"s200", "s150", "s100", "s050"};
    const char *ambients[] = {"a200", "a150", "a100", "a050"};
    for (int i = 0; i < 4; ++i) {
        add_sound(sounds[i], simple_sound());
        ambient(ambients[i], sounds[i]);
    }
    new_map();
    const int16 volumes[] = {200, 150, 100, 50};
    world.fires.clear();
    for (int i = 3; i >= 0; --i)
        world.fires.push_back({{0, 100, 0}, load_ambient(ambients[i]), volumes[i]});
    tick();
    update_sounds(1);
    std::set<int16> playing = {get_sound_channel(5)->sound, get_sound_channel(6)->sound};
    EXPECT_EQ(playing, std::set<int16>({load_sound("s200"), load_sound("s150")}));
    // The next pass keeps each on its channel.
    const int16 on_five = get_sound_channel(5)->sound;
    tick();
    update_sounds(1);
    EXPECT_EQ(get_sound_channel(5)->sound, on_five);
}

TEST_F(Ambients, RandomSoundWithoutALoopStillPlays)
{
    add_sound("bird", simple_sound());
    ambient("wood", nullptr, "bird");
    new_map();
    world.fires = {{{500, 0, 0}, load_ambient("wood"), 256}};
    const ambient_sound_definition *a = get_ambient_sound_definition(load_ambient("wood"));
    ASSERT_NE(a, nullptr);
    get_ambient_sound_definition(load_ambient("wood"))->random_interval = 5;
    tick();
    update_sounds(10);
    EXPECT_TRUE(is_sound_playing(load_sound("bird")));
    EXPECT_EQ(get_sound_channel(5)->sound, NONE) << "no loop: no ambient channel";
}

TEST_F(Ambients, BackgroundTakesChannelSeven)
{
    add_sound("wind", simple_sound());
    ambient("gale", "wind");
    new_map();
    world.map_ambient = load_ambient("gale");
    tick();
    update_sounds(1);
    EXPECT_EQ(get_sound_channel(background_channel)->sound, load_sound("wind"));
    EXPECT_EQ(voice_status(background_channel), 2);
    // When its samples end it restarts with a fresh permutation.
    stop_voice(background_channel);
    tick();
    update_sounds(1);
    EXPECT_EQ(voice_status(background_channel), 2);
    EXPECT_EQ(get_sound_definition(load_sound("wind"))->channel_count, 1);
}

TEST_F(Ambients, SoundSourcesFadeAndAreHeardInRange)
{
    add_sound("lake", simple_sound());
    ambient("watr", "lake");
    new_map();
    const int16 water = load_ambient("watr");
    // A palette entry and a marker as the mesh holds them.
    static uint8 entry[32];
    std::memset(entry, 0, sizeof entry);
    write_unaligned<int16>(entry, sound_source_marker_type);
    write_unaligned<tag>(entry + 4, name_to_tag("watr"));
    get_sound_hooks().get_marker_palette_entry = [](int16 type, int16 n) -> void * {
        return type == sound_source_marker_type && n == 0 ? entry : nullptr;
    };
    ambient_sound_palette_proc(entry);
    EXPECT_EQ(read_unaligned<int16>(entry + 30), water);
    uint8 marker[64] = {};
    write_unaligned<uint32>(marker, 1);   // starts silent
    write_unaligned<int16>(marker + 8, 1000);
    write_unaligned<int32>(marker + 12, 2000);
    const int16 index = new_sound_source_from_marker(marker);
    ASSERT_NE(index, NONE);
    EXPECT_EQ(read_unaligned<int16>(marker + 60), index);
    EXPECT_EQ(read_unaligned<int16>(marker + 62), 1000);
    world_point3d where;
    get_sound_source_location(1000, &where);
    EXPECT_EQ(where.x, 2000);

    struct table {
        std::vector<std::pair<int16, int16>> added;
        int16 count = 0;
    } gathered;
    auto add = [](void *t, const world_point3d *, int16 ambient, int16 intensity) {
        table *g = static_cast<table *>(t);
        g->added.push_back({ambient, intensity});
        ++g->count;
    };
    gather_sound_sources(&gathered, &gathered.count, add);
    EXPECT_TRUE(gathered.added.empty()) << "silent at first";
    set_sound_source_target(1000, 256, 30);
    tick(15);
    gather_sound_sources(&gathered, &gathered.count, add);
    ASSERT_EQ(gathered.added.size(), 1u);
    EXPECT_EQ(gathered.added[0].second, 128) << "halfway through the fade";
    tick(15);
    gathered = {};
    gather_sound_sources(&gathered, &gathered.count, add);
    EXPECT_EQ(gathered.added[0].second, 256);
    // Asking for the volume it has, with no fade running, does nothing.
    set_sound_source_target(1000, 256, 90);
    EXPECT_EQ(static_cast<sound_source_data *>(get_used_datum(get_sound_source_array(), index))->fade_start, NONE);
    // Between the full-volume and silent distances the volume falls off.
    world.listener.position = {2000 + 8192, 0, 0};
    gathered = {};
    gather_sound_sources(&gathered, &gathered.count, add);
    EXPECT_EQ(gathered.added[0].second, 256 * (10240 - 8192) / (10240 - 6144));
}
