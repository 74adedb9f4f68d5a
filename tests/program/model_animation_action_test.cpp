// Model animations under a script's 'anim' action, in a game of the second level: its
// windmill and a second mill beside it, each standing at a frame a case chooses,
// tested by their frames and started forward or backward (rewound to their first or
// last frame), stepped or stopped; one that fails a test is left alone and makes the
// action fail.
#include "film_fixture.h"

#include "map_actions/action_procs.h"
#include "map_actions/map_actions.h"
#include "program/program_tables.h"
#include "world/model_animation_definitions.h"
#include "world/model_animations.h"

#include <algorithm>
#include <vector>

using namespace film_test;

namespace {

constexpr int16 mill_identifier = 2810;

// The code of a four-letter name.
tag code_of(const char *name)
{
    return tag(uint8(name[0])) << 24 | tag(uint8(name[1])) << 16 | tag(uint8(name[2])) << 8 | tag(uint8(name[3]));
}

struct model_animation_action : program_tables_folder {};

TEST_F(model_animation_action, AnimationsAreTestedByTheirFramesAndStartedRewoundSteppedOrStopped)
{
    new_game_parameters parameters = two_army_parameters(_game_type_single_player, 0x5EED1, four_cc("02lv"));
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    const int16 mill = find_model_animation(mill_identifier);
    ASSERT_NE(mill, NONE) << "the level has no windmill";
    const model_animation_data *first = get_model_animation_data(mill);
    const model_animation_definition *d = get_model_animation_definition_data(first->definition);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->frame_count, 4);
    // The second mill four cells east of the first, on ground of its own.
    int32 location[6];
    std::copy(first->location, first->location + 6, location);
    location[0] += 4 * 512;
    const int16 other = new_model_animation(first->definition, location);
    ASSERT_NE(other, NONE);
    const int16 mills[2] = {mill, other};

    struct after {
        int16 frame;
        bool playing, forward;
    };
    const struct {
        const char *what;
        std::vector<int16> frames;                          // each mill's frame before the run
        std::vector<std::pair<const char *, int32>> tests;  // test name and value
        std::vector<const char *> flags;
        int16 result;
        std::vector<after> afters;
    } cases[] = {
        // One fails its test: it is left alone, the other starts, and the result is 0.
        {"tested equal to 0", {0, 3}, {{"___=", 0}}, {"stfo"}, 0, {{0, true, true}, {3, false, true}}},
        {"tested above and below", {2}, {{"___>", 1}, {"___<", 3}}, {"stfo"}, _action_success, {{2, true, true}}},
        {"failing the upper bound", {2}, {{"___<", 2}}, {"stfo"}, 0, {{2, false, true}}},
        {"rewound forward", {2}, {}, {"stfo", "rese"}, _action_success, {{0, true, true}}},
        {"rewound backward", {1}, {}, {"stba", "rese"}, _action_success, {{3, true, false}}},
        {"started backward where it stands", {1}, {}, {"stba"}, _action_success, {{1, true, false}}},
        {"stepped", {1}, {}, {"adva"}, _action_success, {{2, false, true}}},
        {"looping, stepped past its last frame", {3}, {}, {"cycl", "adva"}, _action_success, {{0, false, true}}},
        {"started and stopped", {1}, {}, {"stfo", "stop"}, _action_success, {{1, false, true}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int16> identifiers;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            model_animation_data *a = get_model_animation_data(mills[i]);
            set_model_animation_frame(mills[i], c.frames[i]);
            a->playing = 0;
            a->flags = _model_animation_forward;
            identifiers.push_back(int16(a->salt));
        }
        const int16 action = copy_map_action(NONE);
        ASSERT_NE(action, NONE);
        set_map_action_type(action, four_cc("anim"));
        ASSERT_TRUE(set_action_parameter(action, four_cc("subj"), _parameter_model_animation_identifier,
                                         int16(identifiers.size()), identifiers.data()));
        for (const auto &[name, value] : c.tests)
            ASSERT_TRUE(set_action_parameter(action, code_of(name), _parameter_integer, 1, &value));
        for (const char *name : c.flags)
            ASSERT_TRUE(set_action_parameter(action, code_of(name), _parameter_flag, 0, nullptr));
        EXPECT_EQ(execute_map_action(action), c.result);
        for (size_t i = 0; i < c.afters.size(); ++i) {
            const model_animation_data *a = get_model_animation_data(mills[i]);
            EXPECT_EQ(a->frame, c.afters[i].frame) << "mill " << i;
            EXPECT_EQ(a->playing != 0, c.afters[i].playing) << "mill " << i;
            EXPECT_EQ((a->flags & _model_animation_forward) != 0, c.afters[i].forward) << "mill " << i;
        }
        delete_map_action(action);
    }
    // No live animation among the subjects: nothing to do, and the action fails.
    const int16 action = copy_map_action(NONE);
    set_map_action_type(action, four_cc("anim"));
    const int16 gone = 0x7FF0;
    ASSERT_TRUE(set_action_parameter(action, four_cc("subj"), _parameter_model_animation_identifier, 1, &gone));
    EXPECT_EQ(execute_map_action(action), 0);
}

} // namespace
