// A scratch tag database with the sound manager started without a device (its voices
// mixed by calling the mixer), the string lists and game globals, a listener the
// test places, and helpers that add generated sounds as local tags.
#pragma once

#include "support/tag_scratch_folder.h"

#include "tag_files/definitions.h"
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/string_utilities.h"
#include "cseries/world_math.h"
#include "sample_data/encoders/sound.h"
#include "shell/world_clock.h"
#include "sound/ambient_sounds.h"
#include "sound/interface_sounds.h"
#include "sound/mixer.h"
#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "sound/sound_hooks.h"
#include "sound/sound_sources.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace sound_test {

using namespace vask;
using namespace sample_data;
namespace fs = std::filesystem;

// What the fake world answers.
struct fake_world {
    // When false, get_listener still fills in the listener but reports that there is none.
    bool has_listener = true;
    sound_listener listener = {{0, 0, 0}, 0};
    bool in_media = false;
    world_distance media_height = 0;
    // Messages and captions are only recorded here, in the order they come, for the test to
    // compare.
    std::vector<std::string> messages;
    std::vector<std::string> captions;
    // The map's own ambient sound, NONE for a map without one.
    int16 map_ambient = NONE;
    // The one game object that owns sounds, and where it stands (gone when not present).
    int16 object = NONE;
    bool object_present = false;
    world_point3d object_at = {0, 0, 0};
    // One place that offers an ambient sound, handed on as it is to the candidate procedure.
    struct fire {
        world_point3d location;
        int16 ambient;
        int16 intensity;
    };
    std::vector<fire> fires;
};
// Being inline, this is one object shared by every source file that includes the header. The hooks
// read it when they are called, so a test changes a field and the next call sees it, with nothing
// to register again.
inline fake_world world;

// Starts from default hooks, so nothing set by an earlier test stays behind. The lambdas capture
// nothing and reach their answers through the global world.
inline void register_fake_world()
{
    sound_hooks &s = get_sound_hooks();
    s = sound_hooks{};
    s.get_listener = [](sound_listener *l) {
        *l = world.listener;
        return world.has_listener;
    };
    // Only the one object is known, and only while it is present. For any other owner the answer
    // is false and the point is left untouched.
    s.get_owner_location = [](int16 owner, world_point3d *point) {
        if (owner != world.object || !world.object_present)
            return false;
        *point = world.object_at;
        return true;
    };
    // The point is ignored: the whole map is either in the media or out of it, and the height
    // below is the same everywhere.
    s.point_in_media = [](const world_point2d *) { return world.in_media; };
    s.get_mesh_height_at_point = [](const world_point2d *) { return world.media_height; };
    s.post_message = [](const char *text) { world.messages.push_back(text); };
    s.display_caption = [](const char *title, const char *text, int16) {
        world.captions.push_back(std::string(title) + "|" + text);
    };
    s.get_map_ambient_sound = [] { return world.map_ambient; };
    // Offers every fire with its own place and intensity, without regard to the int16 argument.
    s.add_fire_ambient_sounds = [](void *context, int16, ambient_candidate_procedure add) {
        for (const fake_world::fire &f : world.fires)
            add(context, &f.location, f.ambient, f.intensity);
    };
}

// A tone of a frequency, amplitude and length in samples at 22050 Hz.
inline std::vector<int16> tone(double frequency, double amplitude, int count)
{
    // The sine is rounded to the nearest integer and then cast, so the amplitude must stay within
    // 32767 or the peaks would wrap round.
    std::vector<int16> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        s[size_t(i)] = int16(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / 22050.0)));
    return s;
}

// The sample count is per channel. Permutations differ in pitch, 440 Hz, then 550, then 660. For
// stereo a single tone runs through the interleaved samples, so the two channels of a frame hold
// neighbouring values of it. The default of 640 samples is 10 packets.
inline built_sound simple_sound(int permutations = 1, int samples = 640, int16 channels = 1)
{
    built_sound b;
    for (int i = 0; i < permutations; ++i) {
        built_permutation p;
        p.channels = channels;
        p.samples = tone(440 + 110 * i, 8000, samples * channels);
        b.permutations.push_back(p);
    }
    return b;
}

// SetUp gives each test an empty tag folder, a fresh world and a sound manager without a device. A
// test normally adds its tags, calls new_map and then loads sounds by name. A derived fixture that
// overrides SetUp must call this one first.
class SoundTest : public ::testing::Test {
protected:
    tag_scratch_folder folder;

    void SetUp() override
    {
        // These three are started once per process. The flag is shared by all fixtures derived
        // from this class, since they run this same function.
        static bool started = false;
        if (!started) {
            initialize_error_handling("test");
            initialize_string_definitions();
            initialize_world_math();
            started = true;
        }
        allocate_game_data();
        // The world is reset before the hooks are registered and the manager starts, so nothing
        // started below can see what the last test left in it.
        world = fake_world{};
        register_fake_world();
        ASSERT_TRUE(folder.open("sound"));
        clear_pending_error();
        initialize_sounds_without_device();
        initialize_interface_sounds();
        initialize_string_definitions_for_new_map();
    }

    // Undoes SetUp roughly backwards: sounds go before the definitions and tag files they were
    // loaded from, and the folder is closed last, when nothing loaded from it remains.
    void TearDown() override
    {
        dispose_interface_sounds_for_map();
        pause_sound_output();   // no fade-out to wait for
        dispose_sounds();
        dispose_string_definitions();
        dispose_tag_files();
        clear_pending_error();
        // Default hooks again, so that code run between tests no longer reads the fake world.
        get_sound_hooks() = sound_hooks{};
        folder.close();
    }

    // Starts a map: the groups valid, the record loaded, the voices cleared.
    void new_map() { initialize_sounds_for_new_map(); }

    // Creates the tag, writes its bytes at offset 0 and finishes it. The write takes the
    // identifier by address, so the calls after it use whatever it holds then. Failures are
    // EXPECTs because ASSERT can't be used in a function that returns a value. Empty bytes skip
    // the write.
    uint32 add_tag(tag group, const char *name, const std::vector<uint8> &bytes, int16 version = 1)
    {
        uint32 identifier = new_local_tag(group, name, version);
        EXPECT_NE(identifier, uint32(NONE)) << name;
        if (!bytes.empty()) {
            EXPECT_TRUE(tag_file_write(&identifier, 0, int32(bytes.size()), bytes.data()));
        }
        EXPECT_TRUE(finish_local_tag(identifier)) << name;
        return identifier;
    }
    void add_sound(const char *name, const built_sound &b) { add_tag(sound_group_tag, name, sound_tag_bytes(b)); }
    // Gives the sound's definition index, or NONE when the name can't be resolved. Tests call it
    // repeatedly and rely on getting the same index each time.
    int16 load_sound(const char *name) { return get_definition(get_sound_definitions(), name_to_tag(name)); }
    void add_string_list(const char *name, const std::vector<std::string> &lines)
    {
        // Lines are joined by CR LF with none after the last, so {"a", "b"} is stored as a, CR LF,
        // b, and no empty line follows.
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i)
            text += lines[i] + (i + 1 < lines.size() ? "\r\n" : "");
        add_tag(four_cc("stli"), name, std::vector<uint8>(text.begin(), text.end()));
    }
    // Moves the real-time counter, as the timer thread would.
    void tick(int32 ticks = 1) { get_game_data()->real_time_counter.fetch_add(ticks); }
};

} // namespace sound_test
