// The campaign's briefings tell the player where things lie, in their pictures and in
// their words; the overhead map shows the same level. Both must put each place on the
// same side: the pictures are drawn as the map is (the world's x growing to the left,
// its y downward), and a place the words call western lies left of the map's centre,
// one they call eastern right of it.
#include "film_fixture.h"

#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "program/level_chooser.h"
#include "render/overhead_map.h"
#include "simulation/players.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace film_test;

namespace {

// The level modules leave the overhead map out: its globals are made once (with its
// render hook, which draws nothing while no map is built), and each test's map is
// disposed of after it.
struct briefing_compass : program_tables_folder {
    void SetUp() override
    {
        program_tables_folder::SetUp();
        if (!get_overhead_map_globals())
            initialize_overhead_map();
    }
    void TearDown() override
    {
        dispose_overhead_map();
        program_tables_folder::TearDown();
    }
};

struct rgb8 {
    int r, g, b;
};

// The mean column of the pixels of a colour in the briefing's small map (the narration
// collection's sequence 1), as a fraction of its width; -1 when none has it.
double mean_column(tag narration, const std::function<bool(const rgb8 &)> &wanted)
{
    const int16 collection = load_collection(narration);
    EXPECT_NE(collection, NONE);
    const color_table *colours = collection != NONE ? get_collection_color_table(collection) : nullptr;
    const bitmap_data *map = collection != NONE ? get_shape_bitmap(collection, 1, 0, 0, nullptr, nullptr) : nullptr;
    if (!colours || !map || map->pixel_format != _pixel_format_index)
        return -1;
    double sum = 0;
    int count = 0;
    for (int16 y = 0; y < map->height; ++y) {
        const uint8 *row = bitmap_pixel_address(map, 0, y);
        for (int16 x = 0; x < map->width; ++x) {
            const rgb_color &c = colours->colors[row[x]];
            if (wanted({c.red >> 8, c.green >> 8, c.blue >> 8}))
                sum += x, ++count;
        }
    }
    return count >= 20 ? sum / count / map->width : -1;
}

// The column on the overhead map of a world point, as a fraction of the map's width.
double map_column(const world_point2d &p)
{
    const overhead_map_globals *g = get_overhead_map_globals();
    return double(overhead_map_point_from_world(p).x) / g->picture_width;
}

// Where a side's units stand, on average.
world_point2d centre_of(const std::vector<int16> &units)
{
    int64 x = 0, y = 0;
    for (const int16 u : units) {
        const world_point2d p = body_position(u);
        x += p.x, y += p.y;
    }
    const int64 n = units.empty() ? 1 : int64(units.size());
    return {int32(x / n), int32(y / n)};
}

std::string text_tag(tag subgroup)
{
    const uint32 identifier = find_tag(four_cc("text"), subgroup);
    if (identifier == uint32(NONE))
        return {};
    const bytes data = tag_bytes(identifier);
    return std::string(data.begin(), data.end());
}

std::string string_list_entry(tag subgroup, int16 n)
{
    const char *s = get_string_from_list(load_string_list(subgroup), n);
    return s ? s : "";
}

// The compass word of a place drawn left or right of another on a map with north up.
const char *side_word(bool left) { return left ? "western" : "eastern"; }

bool start_level(tag level)
{
    new_game_parameters parameters = {};
    if (!new_game_parameters_for_level(&parameters, level))
        return false;
    parameters.random_seed = 0x1234567;
    *get_new_game_parameters() = parameters;
    if (!initialize_vask_for_new_map(&parameters) || !get_overhead_map_globals())
        return false;
    initialize_overhead_map_for_new_map();
    return get_overhead_map_globals()->built;
}

} // namespace

// The ford: the player's army (the picture's gold arrow) and the enemy's (its red one)
// on the sides where the overhead map draws their units.
TEST_F(briefing_compass, TheFordsPictureBringsEachArmyFromWhereTheMapShowsIt)
{
    ASSERT_TRUE(start_level(four_cc("01lv")));
    std::vector<int16> own, enemy;
    for (int16 i = 0; i < get_monster_array()->high_water; ++i)
        if (const monster_data *m = get_monster_data(i); m && !(m->flags & _monster_out_of_play))
            (m->team == local_team_index ? own : enemy).push_back(i);
    ASSERT_FALSE(own.empty());
    ASSERT_FALSE(enemy.empty());
    const double own_on_map = map_column(centre_of(own)), enemy_on_map = map_column(centre_of(enemy));
    const double gold_arrow = mean_column(four_cc("01na"), [](const rgb8 &c) { return c.r > 200 && c.g > 160 && c.b < 110; });
    const double red_arrow = mean_column(four_cc("01na"), [](const rgb8 &c) { return c.r > 180 && c.r > 2 * c.g && c.r > 2 * c.b; });
    ASSERT_GE(gold_arrow, 0) << "the player's arrow";
    ASSERT_GE(red_arrow, 0) << "the enemy's arrow";
    EXPECT_EQ(own_on_map < enemy_on_map, gold_arrow < red_arrow)
        << "on the map the player's army is " << (own_on_map < enemy_on_map ? "left" : "right")
        << " of the enemy's; in the briefing's picture its arrow comes from the "
        << (gold_arrow < red_arrow ? "left" : "right");
}

// The valley: the village (the picture's red roofs, the scout's hiding place) and the
// camp (its grey) where the map draws them, and named by the side they lie on: the
// briefing, the objective and the campaign's ending say which hill and which end.
TEST_F(briefing_compass, TheValleysVillageAndCampLieWhereThePictureTheWordsAndTheMapPutThem)
{
    ASSERT_TRUE(start_level(four_cc("02lv")));
    // The village's eight houses about cells 10..29 of the road's row 62; the camp's
    // tower and houses about cells 108..118.
    const world_point2d village = {20 * 512, 62 * 512}, camp = {113 * 512, 62 * 512};
    const double village_on_map = map_column(village), camp_on_map = map_column(camp);
    ASSERT_NE(village_on_map < 0.5, camp_on_map < 0.5) << "the two lie on either side of the map's centre";
    const bool camp_left = camp_on_map < village_on_map;

    const double roofs = mean_column(four_cc("02na"), [](const rgb8 &c) {
        return c.r > 90 && c.r < 170 && c.r > 2 * c.g && c.r > 2 * c.b;
    });
    const double palisade = mean_column(four_cc("02na"), [](const rgb8 &c) {
        return c.r > 120 && std::abs(c.r - c.g) < 8 && std::abs(c.g - c.b) < 8;
    });
    ASSERT_GE(roofs, 0) << "the village";
    ASSERT_GE(palisade, 0) << "the camp";
    EXPECT_EQ(palisade < roofs, camp_left) << "the picture puts the camp on the other side of the village";

    const std::string camp_hill = std::string("camp on the ") + side_word(camp_left) + " hill";
    const std::string village_end = std::string("village at the road's ") + side_word(!camp_left) + " end";
    const std::string briefing = text_tag(four_cc("02br")), ending = text_tag(four_cc("inge"));
    const std::string objective = string_list_entry(four_cc("02lv"), 2);
    EXPECT_NE(briefing.find(camp_hill), std::string::npos) << briefing;
    EXPECT_NE(briefing.find(village_end), std::string::npos) << briefing;
    EXPECT_NE(objective.find(camp_hill), std::string::npos) << objective;
    EXPECT_NE(ending.find(camp_hill), std::string::npos) << ending;
    EXPECT_NE(ending.find(std::string("to the ") + side_word(camp_left) + " hill"), std::string::npos) << ending;
    // Said the other way: the place the words call western is drawn west, left of the
    // map's centre.
    const bool camp_called_western = briefing.find("camp on the western hill") != std::string::npos;
    EXPECT_EQ(camp_called_western ? camp_on_map : village_on_map, std::min(camp_on_map, village_on_map));
    EXPECT_LT(std::min(camp_on_map, village_on_map), 0.5);
}
