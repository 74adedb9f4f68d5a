// The first level's ambient sounds through the program's own registrations, with the
// sound manager started without a device: a burning cell is heard on an ambient
// channel at a volume that falls with its distance from the camera's listener, and
// the rain is heard at a volume that follows its drops; both reach the mixed buffer.
#include "film_fixture.h"

#include "program/program_tables.h"
#include "sound/mixer.h"
#include "sound/sound_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace film_test;

namespace {

struct level_one_ambient_sounds : film_folder {
    void SetUp() override
    {
        film_folder::SetUp();
        register_vask_tables();
        start_modules_of_program_tables(nullptr);
        register_sound_hooks();
        initialize_sounds_without_device();
        const new_game_parameters parameters = level_parameters(_game_type_single_player, sample_level);
        ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
        ASSERT_TRUE(fire_enabled()) << "level one allows fire";
    }

    void TearDown() override
    {
        dispose_current_map();
        dispose_sounds();
        film_folder::TearDown();
    }

    // One sound pass, as the main loop makes it once the real-time counter moved.
    static void sound_pass()
    {
        get_game_data()->real_time_counter.fetch_add(1);
        update_sounds(1);
    }

    // The channel (5 or 6) playing the sound, NONE when neither does.
    static int16 ambient_channel_of(int16 sound)
    {
        for (int16 channel : {int16(5), int16(6)})
            if (get_sound_channel(channel)->sound == sound && voice_status(channel) == 2)
                return channel;
        return NONE;
    }

    // The loudest sample of a tenth of a second of the ambient channels mixed alone.
    static int32 mixed_peak()
    {
        for (int16 v = 0; v < number_of_voices; ++v)
            if (v != 5 && v != 6)
                stop_voice(v);
        std::vector<int16> out(2 * 2205, 0);
        mix_sound_voices(nullptr, reinterpret_cast<uint8 *>(out.data()), int(out.size() * 2));
        int32 peak = 0;
        for (int16 s : out)
            peak = std::max<int32>(peak, std::abs(int32(s)));
        return peak;
    }
};

} // namespace

TEST_F(level_one_ambient_sounds, ABurningCellIsHeardAtAVolumeThatFallsWithDistance)
{
    // Only the fires: marker sources and the weather are gathered under preference bit 1.
    auto *preferences = static_cast<sound_preferences *>(get_sound_preferences());
    ASSERT_NE(preferences, nullptr);
    const uint16 saved_flags = preferences->flags;
    preferences->flags &= uint16(~_sound_pref_gather_ambient_sources);

    const int16 ambient = get_definition(get_ambient_sound_definitions(), four_cc("amfi"));
    const ambient_sound_definition *fire = get_ambient_sound_definition(ambient);
    ASSERT_NE(fire, nullptr);
    const int16 crackle = fire->looping_sound_index;
    const sound_definition *loop = get_sound_definition(crackle);
    ASSERT_NE(loop, nullptr);
    const int32 near = fire->full_volume_distance, far = fire->silent_distance;
    ASSERT_LT(near, far);

    const observer_location camera = {40 * 512, 62 * 512, 0};
    const int32 zoom = get_observer_zoom();
    set_observer_location_and_zoom(&camera, &zoom);
    const observer_sound_listener *listener = get_observer_sound_listener();
    ASSERT_NE(listener, nullptr);
    const int16 cx = int16(listener->x >> 9), cy = int16(listener->y >> 9);

    // Each case a fire of its own on a fresh map, k cells east of the listener's cell.
    struct fire_case {
        int16 cells_east;
        bool heard;
    };
    int16 last_volume = 257;
    for (const fire_case c : {fire_case{0, true}, fire_case{5, true}, fire_case{8, true}, fire_case{16, false}}) {
        SCOPED_TRACE(c.cells_east);
        const int32 x = (cx + c.cells_east) * 512 + 256, y = cy * 512 + 256;
        const int32 dx = x - listener->x, dy = y - listener->y;
        const int32 d = int32(std::lround(std::sqrt(double(dx) * dx + double(dy) * dy)));
        const int32 expected = d < near ? loop->volume_base : d >= far ? 0 : loop->volume_base * (far - d) / (far - near);
        const fire_cell_request request = {int16(cx + c.cells_east), cy, 65535, {NONE, NONE, NONE}};
        const int16 cell = new_fire_cell(&request);
        ASSERT_NE(cell, NONE);
        sound_pass();
        const int16 channel = ambient_channel_of(crackle);
        if (!c.heard) {
            EXPECT_EQ(channel, NONE) << "beyond its silent distance";
            EXPECT_EQ(mixed_peak(), 0);
        } else {
            ASSERT_NE(channel, NONE);
            const int16 volume = get_sound_channel(channel)->parameters.volume;
            EXPECT_NEAR(volume, expected, 2) << "at " << d << " units";
            EXPECT_LT(volume, last_volume) << "farther is quieter";
            last_volume = volume;
            EXPECT_GT(mixed_peak(), 0) << "heard in the mix";
        }
        extinguish_cell(int16(cx + c.cells_east), cy);
    }
    sound_pass();
    EXPECT_EQ(ambient_channel_of(crackle), NONE) << "the fire is out";
    preferences->flags = saved_flags;
}

TEST_F(level_one_ambient_sounds, TheRainIsHeardAtAVolumeFollowingItsDrops)
{
    auto *preferences = static_cast<sound_preferences *>(get_sound_preferences());
    ASSERT_NE(preferences, nullptr);
    ASSERT_TRUE(preferences->flags & _sound_pref_gather_ambient_sources);
    const observer_location camera = {64 * 512, 80 * 512, 49152};
    const int32 zoom = get_observer_zoom();
    set_observer_location_and_zoom(&camera, &zoom);
    for (int i = 0; i < 30 && get_particle_array()->count == 0; ++i)
        update_particles(1);
    ASSERT_GT(get_particle_array()->count, 0) << "it rains on level one";

    int16 ambient = NONE, level = 0;
    ASSERT_TRUE(get_particle_ambient_sound(&ambient, &level));
    EXPECT_EQ(ambient, get_definition(get_ambient_sound_definitions(), four_cc("amra")));
    const particle_system_definition *rain = get_current_particle_system();
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(level, int16(get_particle_array()->count * 256 / rain->maximum_count));

    const ambient_sound_definition *a = get_ambient_sound_definition(ambient);
    ASSERT_NE(a, nullptr);
    const int16 hiss = a->looping_sound_index;
    const sound_definition *loop = get_sound_definition(hiss);
    ASSERT_NE(loop, nullptr);
    sound_pass();
    const int16 channel = ambient_channel_of(hiss);
    ASSERT_NE(channel, NONE) << "the rain's hiss plays";
    // The gatherer eases the drops' level (256 - (256 - v)^2 / 256); the candidate and
    // the channel each take the loop's volume base.
    const int32 intensity = 256 - (256 - level) * (256 - level) / 256;
    const int32 expected = loop->volume_base * (loop->volume_base * intensity / 256) / 256;
    EXPECT_NEAR(get_sound_channel(channel)->parameters.volume, expected, 2);
    EXPECT_GT(mixed_peak(), 0);
}
