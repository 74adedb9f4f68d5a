// The sound manager against a fake listener: distance and balance, channel choice,
// the permutation cycle, owners, the volume keys and the per-frame pass.
#include "sound_fixture.h"

#include "shell/game_preferences.h"
#include "sound/sound_sources.h"
#include "tag_files/preferences.h"

#include <set>

using namespace sound_test;

namespace {

class Manager : public SoundTest {
protected:
    int16 sound_with(const char *name, built_sound b)
    {
        add_sound(name, b);
        return NONE;
    }
    // Fields other than the point are zeroed. A sound may be followed through a pointer to its
    // location, so a test has to keep the result in a variable that outlives the playing.
    sound_location at(world_distance x, world_distance y, world_distance z = 0)
    {
        sound_location l{};
        l.point = {x, y, z};
        return l;
    }
};

// A sound of 2048 samples, or 32 packets, with the flags, loudness class and volume that decide
// how it competes for a channel.
built_sound with(uint32 flags, int16 loudness, int16 volume, int permutations = 1)
{
    built_sound b = simple_sound(permutations, 2048);
    b.flags = flags;
    b.loudness = loudness;
    b.volume_base = volume;
    return b;
}

} // namespace

// One distance is measured in several worlds by changing the fake world between calls. Making the
// parameters plays nothing, so the order matters only for the world's state, which each step
// leaves for the next.
TEST_F(Manager, DistanceAttenuatesByLoudnessClass)
{
    add_sound("cls0", with(0, 0, 256));
    add_sound("cls1", with(0, 1, 256));
    new_map();
    const int16 near = load_sound("cls0"), far = load_sound("cls1");
    sound_parameters p;
    const sound_location l16384 = at(16384, 0);
    make_sound_parameters(near, &l16384, 256, &p);
    EXPECT_EQ(p.effective_volume, 142);
    // The listener stands at height 0, below the 100 that the height hook now answers. The
    // distance that gave 142 of 256 in the open gives nothing here.
    world.in_media = true;
    world.media_height = 100;
    make_sound_parameters(near, &l16384, 256, &p);
    EXPECT_EQ(p.effective_volume, 0) << "muffled under water, past 10240";
    world.in_media = false;
    // Past 18432 a class-1 sound is silent: not started, and no caption.
    const sound_location beyond = at(18433, 0);
    // One unit past the limit is enough. The sound is refused outright, so it takes no channel.
    EXPECT_EQ(play_sound(far, 7, &beyond, 256), NONE);
    EXPECT_TRUE(world.messages.empty());
    // Without a listener the sound is positioned but not attenuated.
    world.has_listener = false;
    // The same place that was silent a moment ago is now heard at full volume, since there is no
    // listener to measure the distance from.
    make_sound_parameters(far, &beyond, 256, &p);
    EXPECT_EQ(p.effective_volume, 256);
    EXPECT_EQ(p.positioned, 1u);
}

TEST_F(Manager, BalanceFollowsTheDirection)
{
    add_sound("bal0", with(0, 1, 256));
    new_map();
    const int16 sound = load_sound("bal0");
    // All places lie within 1000 units, well inside the full volume of class 1, so only the
    // direction can change the two sides. The far side falls to a quarter, 256 to 64, and never to
    // silence.
    struct balance_case {
        world_distance x, y;
        int16 left, right;
    };
    // Listener at the origin facing angle 0.
    const balance_case cases[] = {
        {0, -1000, 64, 256},    // d = 0: left at a quarter
        {1000, 0, 256, 256},    // straight ahead
        {0, 1000, 256, 64},     // the other side
        {0, 0, 256, 256},       // at the listener
    };
    // The last case has no direction at all, as sound and listener share a point. It must come out
    // even on both sides.
    for (const balance_case &c : cases) {
        sound_parameters p;
        const sound_location l = at(c.x, c.y);
        make_sound_parameters(sound, &l, 256, &p);
        EXPECT_EQ(p.left, c.left) << c.x << "," << c.y;
        EXPECT_EQ(p.right, c.right) << c.x << "," << c.y;
    }
}

// A full set of channels gives way only to a sound that is loud enough. The playing sounds have
// volume 200, so 242 is 42 louder and is refused, while 243 is 43 louder and gets in. The refused
// sounds must be tried first, because the one that succeeds changes channel 0.
TEST_F(Manager, ChannelsGoByLoudnessAndVolume)
{
    add_sound("busy", with(_sound_can_be_stacked, 1, 200));
    add_sound("quie", with(0, 0, 256));
    add_sound("loud", with(0, 1, 243));
    add_sound("same", with(0, 1, 242));
    new_map();
    const int16 busy = load_sound("busy");
    // The stacking flag lets the same sound play five times at once. Channels are handed out from
    // 0 upwards, and these five leave none free for the sounds tried next.
    for (int16 i = 0; i < 5; ++i)
        EXPECT_EQ(play_sound(busy, NONE, nullptr, 256), i);
    // At 256 this sound is 56 louder than those playing, so its class alone keeps it out.
    EXPECT_EQ(play_sound(load_sound("quie"), NONE, nullptr, 256), NONE) << "class 0 takes no class-1 channel";
    EXPECT_EQ(play_sound(load_sound("same"), NONE, nullptr, 256), NONE) << "42 louder is not enough";
    EXPECT_EQ(play_sound(load_sound("loud"), NONE, nullptr, 256), 0) << "43 louder takes the first channel";
    EXPECT_EQ(get_sound_channel(0)->sound, load_sound("loud"));
    // The displaced sound gives up its count with its channel, five becoming four.
    EXPECT_EQ(get_sound_definition(busy)->channel_count, 4);
}

// Nothing is mixed between the two calls, so the first playing can't have ended and the second is
// refused.
TEST_F(Manager, SoundThatCannotRestartPlaysOnce)
{
    add_sound("once", with(_sound_cannot_be_restarted, 1, 256));
    new_map();
    const int16 sound = load_sound("once");
    EXPECT_EQ(play_sound(sound, NONE, nullptr, 256), 0);
    EXPECT_EQ(play_sound(sound, NONE, nullptr, 256), NONE);
    EXPECT_TRUE(is_sound_playing(sound));
}

TEST_F(Manager, PermutationsCycleBeforeRepeating)
{
    add_sound("cycl", with(0, 1, 256, 3));
    new_map();
    const int16 sound = load_sound("cycl");
    // Each round draws exactly as many times as there are permutations, so three different numbers
    // mean that none came twice. Nothing else may draw from this sound in between, or the rounds
    // would no longer start with a cycle.
    for (int round = 0; round < 4; ++round) {
        std::set<int16> seen;
        for (int i = 0; i < 3; ++i)
            seen.insert(select_permutation(sound));
        EXPECT_EQ(seen.size(), 3u) << round;
    }
}

// When an owner goes, its loops would sound forever and are stopped, while one-shots may finish.
// They lose both the owner and the pointer to the owner's location, so later passes don't read a
// location that may be gone.
TEST_F(Manager, OwnersStopLoopsAndDetachOneShots)
{
    add_sound("loop", with(_sound_is_looping, 1, 256));
    add_sound("shot", with(0, 1, 256));
    new_map();
    const sound_location here = at(100, 0);
    const int16 loop = play_sound(load_sound("loop"), 12, &here, 256);
    const int16 shot = play_sound(load_sound("shot"), 12, &here, 256);
    ASSERT_NE(loop, NONE);
    ASSERT_NE(shot, NONE);
    stop_sounds_of_owner(12);
    EXPECT_EQ(get_sound_channel(loop)->sound, NONE);
    EXPECT_EQ(voice_status(loop), 0);
    EXPECT_EQ(get_sound_channel(shot)->sound, load_sound("shot"));
    EXPECT_EQ(get_sound_channel(shot)->owner, NONE);
    EXPECT_EQ(get_sound_channel(shot)->location_source, nullptr);
    EXPECT_EQ(voice_status(shot), 2);
}

// The cases show the modes: 0 is a step up, 1 a step down, 2 off and 3 full, while 5 changes
// nothing. Steps are held to the range 0 to 256, so 250 goes up to 256 and 10 goes down to 0.
// Reaching 0 also mutes.
TEST_F(Manager, VolumeKeys)
{
    new_map();
    // The lines are the caption's title, the text for no sound and the format for a volume. The
    // doubled percent sign prints as one.
    add_string_list("insv", {"Sound", "Sound off", "Volume %d%%"});
    sound_preferences *p = static_cast<sound_preferences *>(get_sound_preferences());
    ASSERT_NE(p, nullptr);
    struct key_case {
        int16 from, mode, to;
        bool muted;
    };
    const key_case cases[] = {
        {10, 1, 0, true}, {250, 0, 256, false}, {200, 2, 0, true}, {0, 3, 256, false}, {100, 5, 100, false},
    };
    for (const key_case &c : cases) {
        // Volume and muting are set anew for each case, since the one before may have left the
        // sound muted.
        p->volume = c.from;
        set_sounds_muted(false);
        adjust_sound_volume(c.mode);
        EXPECT_EQ(p->volume, c.to) << c.mode;
        EXPECT_EQ(sounds_muted(), c.muted) << c.mode;
    }
    EXPECT_TRUE(world.captions.empty()) << "no caption outside a game";
    // Captions are shown in this state only, and it is put back to 0 before the first ASSERT that
    // could leave the test. The step up from 96 reads 50%, as 128 of 256 does.
    get_game_data()->game_state = 2;
    p->volume = 96;
    adjust_sound_volume(0);
    adjust_sound_volume(2);
    get_game_data()->game_state = 0;
    ASSERT_EQ(world.captions.size(), 2u);
    EXPECT_EQ(world.captions[0], "Sound|Volume 50%");
    EXPECT_EQ(world.captions[1], "Sound|Sound off");
}

TEST_F(Manager, MutedOrSilentSoundsPostOnlyTheirCaption)
{
    add_string_list("capt", {"*clang*", "*clong*"});
    // With the fixed flag the first line of the list is used. The second line is there so that
    // another choice would show.
    built_sound b = with(_sound_caption_is_fixed, 1, 256);
    b.caption_list = name_to_tag("capt");
    add_sound("capd", b);
    new_map();
    const int16 sound = load_sound("capd");
    ASSERT_NE(get_sound_definition(sound)->caption_list_index, NONE);
    set_sounds_muted(true);
    static_cast<sound_preferences *>(get_sound_preferences())->volume = 0;
    // NONE here doesn't mean that nothing happened: the caption is posted even though no channel
    // is taken.
    EXPECT_EQ(play_sound(sound, NONE, nullptr, 256), NONE);
    ASSERT_EQ(world.messages.size(), 1u);
    EXPECT_EQ(world.messages[0], "*clang*");
}

TEST_F(Manager, PassFollowsMovingSoundsAndFreesEndedOnes)
{
    add_sound("move", with(0, 1, 256));
    new_map();
    // The channel keeps a pointer to this variable, so changing its point moves the sound at the
    // next pass. It must stay alive as long as the sound may be followed.
    sound_location moving = at(0, 1000);
    const int16 channel = play_sound(load_sound("move"), 3, &moving, 256);
    ASSERT_NE(channel, NONE);
    EXPECT_EQ(get_sound_channel(channel)->parameters.effective_volume, 256);
    moving.point = {12288, 0, 0};   // halfway between 6144 and 18432
    tick();
    update_sounds(1);
    EXPECT_EQ(get_sound_channel(channel)->parameters.effective_volume, 128);
    // The pass also writes the new volume to the voice block, from which the mixer takes it.
    // Checking the channel's parameters alone would miss a change that is never heard.
    EXPECT_EQ(get_voice_block()->voices[channel].volume.load(), 128u);
    moving.point = {30000, 0, 0};
    tick();
    update_sounds(1);
    EXPECT_EQ(get_sound_channel(channel)->sound, NONE) << "out of hearing: stopped";
    // A sound whose voice ended frees its channel at the next pass.
    const int16 again = play_sound(load_sound("move"), NONE, nullptr, 256);
    ASSERT_NE(again, NONE);
    // Ends the voice without telling the manager. The channel and the definition's count stay
    // taken until the next pass notices, and then both are released.
    stop_voice(again);
    tick();
    update_sounds(1);
    EXPECT_EQ(get_sound_channel(again)->sound, NONE);
    EXPECT_EQ(get_sound_definition(load_sound("move"))->channel_count, 0);
}

// A looping sound is used so that it can't end by itself while the object is moved and removed.
TEST_F(Manager, OwnedSoundFollowsItsObjectAndStaysWhereTheObjectWasLost)
{
    add_sound("walk", with(_sound_is_looping, 1, 256));
    new_map();
    const int16 walk = load_sound("walk");
    world.object = 21;
    // The object has its number but isn't present, so the location hook answers false and the
    // sound isn't started.
    EXPECT_EQ(play_owner_sound(walk, 21, 256), NONE) << "an object the world does not know is not heard";
    world.object_present = true;
    world.object_at = {0, 1000, 0};
    const int16 channel = play_owner_sound(walk, 21, 256);
    ASSERT_NE(channel, NONE);
    EXPECT_EQ(get_sound_channel(channel)->owner, 21);
    EXPECT_EQ(get_sound_channel(channel)->location_source, nullptr) << "no pointer into a caller's record is kept";
    world.object_at = {12288, 0, 0};
    tick();
    update_sounds(1);
    EXPECT_EQ(get_sound_channel(channel)->parameters.effective_volume, 128) << "heard where the object went";
    // The object is gone: the sound stays where it was last heard, detached.
    world.object_present = false;
    tick();
    update_sounds(1);
    EXPECT_EQ(get_sound_channel(channel)->sound, walk);
    EXPECT_EQ(get_sound_channel(channel)->owner, NONE);
    EXPECT_EQ(get_sound_channel(channel)->location.point.x, 12288);
    // A loop still owned by 21 would be stopped by this call, so its survival proves that the pass
    // cleared the owner.
    stop_sounds_of_owner(21);
    EXPECT_EQ(get_sound_channel(channel)->sound, walk) << "a detached sound no longer belongs to the object";

    // A sound at a place its caller does not keep starts there and stays.
    sound_location passing = at(0, 1000);
    // The location is copied at the start. Were it followed like a location given to play_sound,
    // the move to 30000, past the limit of 18432, would stop the sound at the next pass.
    const int16 fixed = play_sound_at(load_sound("walk"), NONE, &passing, 256);
    ASSERT_NE(fixed, NONE);
    passing.point = {30000, 0, 0};
    tick();
    update_sounds(1);
    EXPECT_EQ(get_sound_channel(fixed)->sound, walk) << "the caller's later changes are not followed";
    EXPECT_EQ(get_sound_channel(fixed)->parameters.effective_volume, 256);
}

TEST_F(Manager, DefinitionsLoadForTheMapWithSoundSwitchedOff)
{
    // Units and projectiles that name sounds must load alike with sound on and off.
    add_sound("off0", with(0, 1, 256));
    // TearDown calls this again at the test's end, so disposing twice must be harmless.
    dispose_sounds();   // as when no output could be opened
    new_map();
    const int16 sound = load_sound("off0");
    ASSERT_NE(sound, NONE);
    EXPECT_EQ(play_sound(sound, NONE, nullptr, 256), NONE) << "switched off: nothing plays";
    EXPECT_NE(get_sound_source_array()->high_water, -1) << "a level's sound source markers can be placed";
    // Ends the map without starting another: the definitions can no longer be looked up, and the
    // source array is back at -1, the mark of having no entries in use.
    dispose_sounds_for_map();
    EXPECT_EQ(load_sound("off0"), NONE) << "the map's end invalidates the groups";
    EXPECT_EQ(get_sound_source_array()->high_water, -1);
}

// Validating repairs the record in place and still returns true, so out-of-range values are no
// reason to reject saved preferences. The lowest pitch factor is 1, which is what 0 becomes, while
// the default is 256.
TEST_F(Manager, SoundPreferencesAreHeldInRange)
{
    sound_preferences p = {7, 9, 300, 0};
    ASSERT_TRUE(sound_preferences_record.validate(&p));
    EXPECT_EQ(p.unused2, 5);
    EXPECT_EQ(p.volume, 256);
    EXPECT_EQ(p.pitch_factor, 1);
    sound_preferences q = {};
    sound_preferences_record.initialize_defaults(&q);
    EXPECT_EQ(q.flags, 2);
    EXPECT_EQ(q.unused2, 5);
    EXPECT_EQ(q.volume, 256);
    EXPECT_EQ(q.pitch_factor, 256);
}

// Narration returns no channel number, so the test looks in the channel set aside for it, where a
// full set of other sounds doesn't stand in its way.
TEST_F(Manager, NarrationTakesTheLastChannel)
{
    add_sound("narr", with(0, 1, 256));
    new_map();
    play_narration_sound(load_sound("narr"));
    EXPECT_EQ(get_sound_channel(background_channel)->sound, load_sound("narr"));
    EXPECT_TRUE(is_sound_playing(load_sound("narr")));
    EXPECT_TRUE(world.messages.empty());
}
