// Teleport knots: two waves brought in one after the other on a clear pad and the
// knot's success, a wave's layout kept around the pad's centre, the duration in
// ticks, set-up failures, two chained knots handing units over (also into a knot
// with a wave waiting to be brought in), a wave kept in play
// when its destination's queue is full, the 32-unit pad search, the centre of a
// point set, and a crafted record that is rebuilt rather than used.
#include "behaviour_fixture.h"

#include "map_actions/wave_knots.h"
#include "simulation/monster_identifiers.h"
#include "world/model_effects.h"
#include "world/models.h"

#include <array>

using namespace map_action_test;

namespace {

struct knots : behaviour_world {
    int16 ours = NONE;
    static constexpr int32 pad_x = middle, pad_y = middle;

    void SetUp() override
    {
        behaviour_world::SetUp();
        initialize_models();
        initialize_models_for_new_map();
        initialize_model_effects();
        initialize_model_effects_for_new_map();
        ours = kind(0);
    }
    void TearDown() override
    {
        dispose_model_effects();
        dispose_models();
        behaviour_world::TearDown();
    }

    // A placed model standing at a point; its identifier.
    static int16 model_at(int32 x, int32 y)
    {
        const int16 index = new_datum(get_model_array());
        EXPECT_NE(index, NONE);
        model_data *m = get_model_data(index);
        m->definition = NONE;
        m->animation = NONE;
        m->origin = {x, y, 0};
        return int16(m->salt);
    }
    // A knot on a pad of two models round (x, y), lasting two seconds.
    int16 knot_at(int32 x, int32 y)
    {
        const int16 k = action("knot");
        const int16 models[2] = {model_at(x - 300, y), model_at(x + 300, y)};
        EXPECT_TRUE(set_action_parameter(k, four_cc("mode"), _parameter_model_identifier, 2, models));
        integer(k, "dura", {131072}, _parameter_fixed);
        return k;
    }
    // A wave of units held out of play at the points.
    int16 wave(std::initializer_list<std::pair<int32, int32>> at)
    {
        const int16 w = action("wave");
        std::vector<int16> identifiers;
        for (auto [x, y] : at)
            identifiers.push_back(marker_out_of_play(ours, x, y));
        EXPECT_TRUE(set_action_parameter(w, four_cc("subj"), _parameter_monster_identifier,
                                         int16(identifiers.size()), identifiers.data()));
        return w;
    }
    static std::vector<int16> wave_units(int16 w)
    {
        int16 identifiers[64], units[64];
        const int16 n = read_action_parameter_list(w, four_cc("subj"), _parameter_monster_identifier, identifiers, 64);
        const int16 m = monster_identifiers_to_indices(identifiers, units, n);
        return std::vector<int16>(units, units + m);
    }
    // Two knots 12000 apart, each the other's next, each with an empty wave in play:
    // the knots west and east, then their waves.
    std::array<int16, 4> chained_knots()
    {
        const int16 x = knot_at(middle - 6000, middle), y = knot_at(middle + 6000, middle);
        list(x, "next", {y});
        list(y, "next", {x});
        const int16 wx = action("wave"), wy = action("wave");
        list(x, "wave", {wx});
        list(y, "wave", {wy});
        return {x, y, wx, wy};
    }
    static bool in_play(int16 m) { return !(get_monster_data(m)->flags & _monster_out_of_play); }
    // A unit brought in at the eastern knot of chained_knots(): its marker in play, its
    // body on that knot's pad.
    static void expect_brought_in_at_the_east_knot(int16 unit)
    {
        const marker_data *marker = find_unit_marker_by_identifier(identifier_of(unit));
        ASSERT_TRUE(marker);
        EXPECT_FALSE(marker->flags & _unit_marker_out_of_play);
        EXPECT_EQ(unit_position(unit).x, middle + 6000);
    }
    static knot_record record(int16 k) { return read_record<knot_record>(k, "#glo", knot_record_byte_swap); }
    static int16 run_at(int16 k, int32 time)
    {
        get_game_data()->game_time = time;
        return run(k);
    }
};

TEST_F(knots, TwoWavesArriveOneAfterTheOtherOnAClearPadKeepingTheirLayoutThenTheKnotSucceeds)
{
    const int16 k = knot_at(pad_x, pad_y);
    const int16 first = wave({{pad_x + 3000, pad_y}, {pad_x + 3400, pad_y + 200}});
    const int16 second = wave({{pad_x + 3000, pad_y + 3000}});
    const int16 arrived = action("acli");
    list(k, "wave", {first, second});
    list(k, "acow", {arrived});
    const int16 horn = action("ctrl");
    const int16 sentinel = unit_at(ours, middle - 5000, middle);
    unit_list(horn, "subj", {sentinel});
    integer(horn, "ammo", {9});
    list(k, "strt", {horn});

    EXPECT_EQ(run_at(k, 0), 0);
    EXPECT_EQ(record(k).duration, 60);
    EXPECT_EQ(record(k).state, _knot_bringing_in);
    EXPECT_EQ(get_monster_data(sentinel)->ammunition, 9);
    const std::vector<int16> a = wave_units(first);
    ASSERT_EQ(a.size(), 2u);
    // The wave's average (3200, 100) east of the pad comes onto the pad's centre.
    EXPECT_EQ(unit_position(a[0]).x, pad_x - 200);
    EXPECT_EQ(unit_position(a[0]).y, pad_y - 100);
    EXPECT_EQ(unit_position(a[1]).x, pad_x + 200);
    EXPECT_EQ(unit_position(a[1]).y, pad_y + 100);
    EXPECT_TRUE(in_play(a[0]) && in_play(a[1]));

    EXPECT_EQ(run_at(k, 60), 0);
    EXPECT_EQ(record(k).state, _knot_bringing_in);
    EXPECT_EQ(run_at(k, 61), 0);
    EXPECT_EQ(record(k).state, _knot_idle);
    EXPECT_EQ(record(k).in_play_count, 1);
    EXPECT_TRUE(active(arrived));
    // The first wave still stands on the pad: the second waits.
    EXPECT_EQ(run_at(k, 100), 0);
    EXPECT_EQ(record(k).state, _knot_idle);
    for (int16 m : a)
        move_unit(m, pad_x + 8000, pad_y);
    EXPECT_EQ(run_at(k, 132), 0);
    EXPECT_EQ(record(k).state, _knot_bringing_in);
    EXPECT_EQ(run_at(k, 200), 0);
    EXPECT_EQ(run_at(k, 232), _action_success | _action_finished);
}

TEST_F(knots, SetUpFailsWithoutModelsDurationOrWaves)
{
    const int16 w = wave({{pad_x, pad_y}});
    const int16 no_models = action("knot");
    integer(no_models, "dura", {65536}, _parameter_fixed);
    list(no_models, "wave", {w});
    EXPECT_EQ(run_at(no_models, 0), _action_finished);
    const int16 no_duration = knot_at(pad_x, pad_y);
    set_action_parameter(no_duration, four_cc("dura"), _parameter_fixed, 0, nullptr);
    list(no_duration, "wave", {w});
    EXPECT_EQ(run_at(no_duration, 0), _action_finished);
    const int16 no_waves = knot_at(pad_x, pad_y);
    EXPECT_EQ(run_at(no_waves, 0), _action_finished);
    EXPECT_FALSE(action_has_flag(no_waves, four_cc("#glo")));
}

TEST_F(knots, ChainedKnotsSendThePadsUnitsAcrossAndAnEmptyWaveBack)
{
    const auto [x, y, wx, wy] = chained_knots();
    const int16 traveller = unit_at(ours, middle - 6000, middle + 100);
    EXPECT_EQ(run_at(y, 0), 0);   // set up: nothing on either pad yet is idle
    EXPECT_EQ(run_at(x, 0), 0);
    knot_record rx = record(x), ry = record(y);
    EXPECT_EQ(rx.state, _knot_sending_out);
    EXPECT_EQ(ry.state, _knot_sending_out);
    EXPECT_FALSE(in_play(traveller));
    EXPECT_EQ(wave_units(wx), std::vector<int16>{traveller});
    EXPECT_TRUE(wave_units(wy).empty());

    run_at(x, 61);
    run_at(y, 61);
    EXPECT_EQ(record(y).queue_count, 1);
    EXPECT_EQ(record(y).queue[0].wave, wx);
    EXPECT_EQ(record(x).queue[0].wave, wy);
    // Y's pad is clear: the traveller comes in there, fading in (the fade's end puts
    // it in play).
    run_at(y, 62);
    ASSERT_NO_FATAL_FAILURE(expect_brought_in_at_the_east_knot(traveller));
}

// A knot that hands over while a wave waits in its queue to be brought in sends out
// the wave of its pad's units, and brings the waiting wave in afterwards.
TEST_F(knots, AHandOverIntoAKnotWithAWaveWaitingSendsThePadsUnitsAndKeepsTheWaitingWave)
{
    const auto [x, y, wx, wy] = chained_knots();
    const int16 waiting = wave({{middle + 9000, middle + 3000}});
    const int16 arrival = wave_units(waiting).at(0);
    const int16 traveller = unit_at(ours, middle - 6000, middle + 100);
    const int16 resident = unit_at(ours, middle + 6000, middle + 100);
    run_at(y, 0);
    knot_record ry = record(y);
    ASSERT_EQ(ry.state, _knot_idle);
    ry.queue[0] = {waiting, NONE, NONE};
    ry.queue_count = 1;
    write_record(y, "#glo", ry, knot_record_byte_swap);

    run_at(x, 0);
    ry = record(y);
    EXPECT_EQ(ry.state, _knot_sending_out);
    ASSERT_EQ(ry.queue_count, 2);
    EXPECT_EQ(ry.queue[0].wave, wy) << "the waiting wave was sent out in place of the pad's";
    EXPECT_EQ(ry.queue[1].wave, waiting);
    EXPECT_FALSE(in_play(resident));
    EXPECT_FALSE(in_play(traveller));

    run_at(x, 61);
    run_at(y, 61);
    EXPECT_EQ(record(x).queue[0].wave, wy);
    EXPECT_EQ(record(y).queue[0].wave, waiting);
    // Y's pad is clear: the waiting wave comes in, not the units it sent away.
    run_at(y, 62);
    ASSERT_NO_FATAL_FAILURE(expect_brought_in_at_the_east_knot(arrival));
    EXPECT_EQ(record(y).in_play_count, 0);
}

TEST_F(knots, AWaveBoundForAFullQueueStaysInPlayAtTheSender)
{
    const int16 x = knot_at(middle - 6000, middle), y = knot_at(middle + 6000, middle);
    list(x, "next", {y});
    const int16 wx = action("wave");
    list(x, "wave", {wx});
    unit_at(ours, middle - 6000, middle);
    list(y, "wave", {action("wave")});
    run_at(y, 0);
    // Y idle with a wave in play and a full queue.
    knot_record full = record(y);
    full.state = _knot_idle;
    full.queue_count = maximum_knot_waves;
    for (int16 i = 0; i < maximum_knot_waves; ++i)
        full.queue[i] = {NONE, NONE, NONE};
    full.in_play_count = 1;
    full.in_play[0] = {NONE, NONE, NONE};
    write_record(y, "#glo", full, knot_record_byte_swap);
    run_at(x, 0);
    // The hand-over is held while Y's queue is full.
    EXPECT_EQ(record(x).state, _knot_idle);
    full.queue_count = 0;
    write_record(y, "#glo", full, knot_record_byte_swap);
    run_at(x, 1);
    EXPECT_EQ(record(x).state, _knot_sending_out);
    full = record(y);
    full.queue_count = maximum_knot_waves;
    full.state = _knot_idle;
    write_record(y, "#glo", full, knot_record_byte_swap);
    run_at(x, 70);
    EXPECT_EQ(record(x).in_play_count, 1);
    EXPECT_EQ(record(x).in_play[0].wave, wx);
    EXPECT_EQ(record(y).queue_count, maximum_knot_waves);
}

TEST_F(knots, APadSearchFindsAtMost32UnitsAndPointSetsHaveTheirCentres)
{
    for (int16 i = 0; i < 40; ++i)
        unit_at(ours, middle + 10 * i, middle);
    EXPECT_EQ(count_units_in_radius({middle, middle}, 1000), 32);
    EXPECT_EQ(count_units_in_radius({middle, middle}, 5), 1);

    world_point2d c;
    EXPECT_EQ(point_set_centre(0, nullptr, &c, false), 0);
    EXPECT_EQ(c.x, -1);
    const world_point2d p[3] = {{0, 0}, {100, 0}, {500, 300}};
    EXPECT_EQ(point_set_centre(3, p, &c, true), 250);
    EXPECT_EQ(c.x, 250);
    EXPECT_EQ(c.y, 150);
    EXPECT_EQ(point_set_centre(3, p, &c, false), 300);
    EXPECT_EQ(c.x, 200);
    EXPECT_EQ(c.y, 100);
}

TEST_F(knots, ACraftedRecordOutOfRangeIsRebuilt)
{
    const int16 k = knot_at(pad_x, pad_y);
    list(k, "wave", {wave({{pad_x + 3000, pad_y}})});
    run_at(k, 0);
    for (auto change : {+[](knot_record *r) { r->queue_count = 17; }, +[](knot_record *r) { r->model_count = 6; },
                        +[](knot_record *r) { r->in_play[0].wave = 2000; r->in_play_count = 1; },
                        +[](knot_record *r) { r->state = 3; }, +[](knot_record *r) { r->next = -7; }}) {
        knot_record r = record(k);
        change(&r);
        write_record(k, "#glo", r, knot_record_byte_swap);
        run_at(k, 10);
        const knot_record rebuilt = record(k);
        EXPECT_LE(rebuilt.queue_count, maximum_knot_waves);
        EXPECT_LE(rebuilt.model_count, maximum_knot_models);
        EXPECT_GE(rebuilt.state, 0);
        EXPECT_LE(rebuilt.state, 2);
    }
}

} // namespace
