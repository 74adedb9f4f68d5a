// The field's edge: the world's margin, where the ground ends, stops every unit that
// walks toward it, whether sent there, keeping its range from an enemy or pushed, and
// none leaves play there (in games of version 5 on; a film of an earlier game keeps
// the rule it was played by, under which a unit stepping into the margin left play).
// And the level-end report of two films of such earlier games, each of which lost
// units that way: the army's rows count every unit that fought, lost or left.
#include "level_films.h"

#include "cseries/byte_swapping.h"
#include "shell/new_game_parameters.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/game_results.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monster_movement.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "world/mesh.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace film_test;

namespace {

const char *in03(int16 n) { return get_string_from_list(load_string_list(four_cc("in03")), n); }

std::string format(const char *f, auto... values)
{
    char line[256];
    std::snprintf(line, sizeof line, f, values...);
    return line;
}

// The ground a body may stand on: inside the world's margin on every side.
bool inside_the_margin(const world_point2d &p)
{
    const int32 width = int32(mesh_width) * 512, height = int32(mesh_height) * 512;
    return p.x >= world_margin && p.x < width - world_margin && p.y >= world_margin && p.y < height - world_margin;
}

// How far a point lies from the nearest edge of the margin.
int32 distance_from_the_margin(const world_point2d &p)
{
    const int32 width = int32(mesh_width) * 512, height = int32(mesh_height) * 512;
    return min_of(min_of(p.x - world_margin, width - world_margin - 1 - p.x),
                  min_of(p.y - world_margin, height - world_margin - 1 - p.y));
}

// Out of play, and by no doing of the level's script: neither taken out by it (its
// marker out of play too) nor being brought in by it (still arriving).
bool walked_off(int16 monster)
{
    constexpr uint32 _monster_arriving = 0x02000000;
    const monster_data *m = get_monster_data(monster);
    const marker_data *marker = m ? find_unit_marker_by_identifier(int16(m->identifier)) : nullptr;
    return m && (m->flags & _monster_out_of_play) && !(m->flags & _monster_arriving) && marker &&
           !(marker->flags & _unit_marker_out_of_play);
}

struct edge_of_the_field : level_films {
    // New Game's parameters for the level, of the version given (0: a game recorded
    // before versions were kept in the parameters).
    new_game_parameters game_of_version(tag map, int16 version)
    {
        level = map;
        new_game_parameters parameters = new_game(0x5EED1);
        EXPECT_EQ(parameters.game_version, current_game_version) << "New Game records this game's version";
        parameters.game_version = version;
        return parameters;
    }

    // The level set up and its pregame (the narration) played out.
    void start(const new_game_parameters &parameters)
    {
        *get_new_game_parameters() = parameters;
        ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
        game_data_record &g = *get_game_data();
        for (int32 update = 0; g.phase == _phase_pregame && update < 30 * 120; ++update) {
            g.speed_index = int16(number_of_speeds - 1);
            update_world(1);
        }
        ASSERT_NE(g.phase, _phase_pregame);
    }

    static void run_for(int32 ticks)
    {
        game_data_record &g = *get_game_data();
        const int32 until = g.game_time + ticks;
        for (int32 update = 0; g.game_time < until && !(g.flags & _game_over) && update < 4 * ticks; ++update) {
            g.speed_index = int16(number_of_speeds - 1);
            update_world(1);
        }
    }

    // A film kept beside the tests, as the game stores it (a local tag file), played
    // to its end; false when it could not be played.
    bool play_kept_film(const char *name)
    {
        std::ifstream in(std::string(VASK_SOURCE_DIR "/tests/program/replay_films/") + name, std::ios::binary);
        bytes film((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (film.size() < size_t(local_tag_data_offset))
            return false;
        film.erase(film.begin(), film.begin() + local_tag_data_offset);
        const tag subgroup = write_tag(recording_group_tag, name, film);
        new_game_parameters parameters;
        if (subgroup == tag(NONE) || !open_film(subgroup, &parameters, true))
            return false;
        dispose_current_map();
        *get_new_game_parameters() = parameters;
        if (!initialize_vask_for_new_map(&parameters))
            return false;
        game_data_record &g = *get_game_data();
        for (int32 update = 0; !film_playback_done() && !(g.flags & _game_over) && update < 4 * longest_game; ++update) {
            g.speed_index = int16(number_of_speeds - 1);
            update_world(1);
        }
        return true;
    }
};

} // namespace

// Two films of games played before units kept to the field: in each, units of the
// army walked off it and left play (edge-walk: nine of twenty sent to the edge;
// ford-nightfall: three Bowmen keeping their range from a caster by the west edge).
// They still play as they were played, to the same end and in step with the checksums
// they stored. The report made at their end counts every unit that fought: the army's
// rows add up to its twenty, what is left and what is lost make the twenty too, and
// the kills per loss are the rows' kills over the rows' losses.
TEST_F(edge_of_the_field, TheReportOfAFilmWhoseUnitsWalkedOffCountsEveryUnitThatFought)
{
    const struct {
        const char *film;
        int32 ticks;
        bool over;
        int16 winning_team;
        uint32 left_play;   // the army's units out of play at the end, none of them killed
    } films[] = {{"edge-walk", 6316, false, NONE, 9}, {"ford-nightfall", 18177, true, 1, 3}};
    constexpr uint32 army = 20;
    for (const auto &f : films) {
        SCOPED_TRACE(f.film);
        ASSERT_TRUE(play_kept_film(f.film));
        const game_data_record &g = *get_game_data();
        EXPECT_EQ(g.game_version, 0) << "a film of an earlier game plays by its rules";
        EXPECT_EQ(g.game_time, f.ticks);
        EXPECT_EQ((g.flags & _game_over) != 0, f.over);
        EXPECT_EQ(g.winning_team, f.winning_team);
        EXPECT_EQ(g.flags & _game_out_of_sync, 0u) << "the film plays in step with its stored checksums";
        uint32 out_of_play = 0;
        for (const int16 m : team_units(0))
            if (get_monster_data(m)->flags & _monster_out_of_play)
                ++out_of_play;
        EXPECT_EQ(out_of_play, f.left_play) << "the units that walked off under the film's rules";

        build_game_summary_text();
        const game_summary_text *summary = get_game_summary_text();
        std::vector<std::string> lines;
        int32 offset = 0;
        for (int16 i = 0; i < summary->string_count; ++i)
            lines.emplace_back(next_game_summary_string(summary, &offset));
        ASSERT_GE(lines.size(), 7u);
        int left = 0;
        ASSERT_EQ(std::sscanf(lines[1].c_str(), in03(1), &left), 1) << lines[1];
        uint32 gained = 0, lost = 0, kills = 0;
        size_t at = 6;   // past the title, the units left and the four headings
        for (int16 row = 1; row < summary->rows[1]; ++row) {
            ASSERT_LE(at + 4, lines.size());
            const std::string kind = lines[at], kind_kills = lines[at + 2], losses = lines[at + 3];
            at += 4;
            int k = 0, x = 0, y = 0;
            ASSERT_EQ(std::sscanf(kind_kills.c_str(), in03(19), &k), 1) << kind << ": " << kind_kills;
            ASSERT_EQ(std::sscanf(losses.c_str(), in03(20), &x, &y), 2) << kind << ": " << losses;
            EXPECT_LE(x, y) << kind;
            kills += uint32(k);
            lost += uint32(x);
            gained += uint32(y);
        }
        EXPECT_EQ(gained, army) << "the army's rows add up to the army that fought";
        EXPECT_EQ(uint32(left) + lost, army) << lines[1] << " and " << lost << " lost";
        ASSERT_GT(lost, 0u);
        EXPECT_EQ(lines.back(), format(in03(14), double(kills) / double(lost)))
            << "kills per loss: the rows' " << kills << " kills for their " << lost << " losses";
        // The enemy's losses in all, under the army's rows, are the army's kills and the
        // losses that were not its doing, the enemy's units that walked off among them.
        ASSERT_LT(at, lines.size());
        int enemy_lost = 0, other_causes = 0;
        ASSERT_EQ(std::sscanf(lines[at].c_str(), in03(6), &enemy_lost), 1) << lines[at];
        // Past the enemy's line and his table's headings and rows (two lines each), the
        // line of other causes, where there are any.
        const size_t note = at + 3 + size_t(summary->rows[3] - 1) * 2;
        if (summary->sections & (1u << game_summary_enemy_note_section)) {
            ASSERT_LT(note, lines.size());
            ASSERT_EQ(std::sscanf(lines[note].c_str(), in03(23), &other_causes), 1) << lines[note];
        }
        EXPECT_EQ(kills + uint32(other_causes), uint32(enemy_lost))
            << lines[at] << ", the army's " << kills << " kills and " << other_causes << " not by the army";
        dispose_current_map();

        // The replay tool prints the same report where the film ends.
        std::string command = std::string("'") + VASK2_REPLAY + "' --data '" VASK_TEST_DATA_DIR "' --report '" +
                              VASK_SOURCE_DIR "/tests/program/replay_films/" + f.film + "' 2>/dev/null";
        FILE *pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string printed;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            printed += buffer;
        pclose(pipe);
        std::string report;
        for (const std::string &line : lines)
            report += "report: " + line + "\n";
        EXPECT_NE(printed.find(report), std::string::npos) << printed;
    }
}

// The whole army sent to each edge of either level (the point ordered lies on the
// map's very edge, past the margin): every unit walks to the margin and stops there,
// in play, with no unit lost; a game of the version before keeps its rule, and the
// same order takes units out of play at the edge.
TEST_F(edge_of_the_field, AnArmySentToAnyEdgeOfEitherLevelStopsInsideTheMarginInPlay)
{
    const struct {
        const char *name;
        tag level;
        int32 edge;   // 0 west (-x), 1 east (+x), 2 north (-y), 3 south (+y)
        int16 version;
        bool reaches_it;   // the army comes to the edge within the three minutes
    } cases[] = {
        {"level one, west", four_cc("01lv"), 0, current_game_version, true},
        {"level one, east", four_cc("01lv"), 1, current_game_version, true},
        {"level one, north", four_cc("01lv"), 2, current_game_version, true},
        {"level one, south", four_cc("01lv"), 3, current_game_version, true},
        {"level two, west", four_cc("02lv"), 0, current_game_version, true},
        // The enemy's camp stands in the way: the army fights there, short of the edge.
        {"level two, east", four_cc("02lv"), 1, current_game_version, false},
        {"level two, north", four_cc("02lv"), 2, current_game_version, true},
        {"level two, south", four_cc("02lv"), 3, current_game_version, true},
        {"level one, west, a game of version 4", four_cc("01lv"), 0, 4, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(game_of_version(c.level, c.version));
        const std::vector<int16> army = team_units(0, true);
        ASSERT_GE(army.size(), 6u);
        world_point2d centre = {};
        for (const int16 m : army) {
            centre.x += body_position(m).x / int32(army.size());
            centre.y += body_position(m).y / int32(army.size());
        }
        const int32 width = int32(mesh_width) * 512, height = int32(mesh_height) * 512;
        const world_point2d edges[4] = {{0, centre.y}, {width - 1, centre.y}, {centre.x, 0}, {centre.x, height - 1}};
        const uint8 data[8] = {};
        const int16 sent = int16(min_of<size_t>(army.size(), maximum_command_monsters));
        ASSERT_TRUE(send_movement_command(NONE, data, sent, army.data(), 1, &edges[c.edge]));
        uint32 left_play = 0, at_the_edge = 0;
        // Three minutes: enough for the army to cross either level to its far edge.
        for (int32 second = 0; second < 180 && !(get_game_data()->flags & _game_over); ++second) {
            run_for(30);
            for (int16 i = 0; i < sent; ++i) {
                const monster_data *m = get_monster_data(army[size_t(i)]);
                if (!m)
                    continue;   // killed on the way
                if (m->flags & _monster_out_of_play) {
                    left_play += walked_off(army[size_t(i)]) ? 1 : 0;
                    continue;
                }
                EXPECT_TRUE(inside_the_margin(body_position(army[size_t(i)])))
                    << "unit " << army[size_t(i)] << " at " << body_position(army[size_t(i)]).x << ", "
                    << body_position(army[size_t(i)]).y;
            }
            if (left_play > 0)
                break;
        }
        for (int16 i = 0; i < sent; ++i)
            if (const monster_data *m = get_monster_data(army[size_t(i)]);
                m && !(m->flags & _monster_out_of_play) && distance_from_the_margin(body_position(army[size_t(i)])) < 1024)
                ++at_the_edge;
        if (c.version >= first_game_version_keeping_units_on_the_field) {
            EXPECT_EQ(left_play, 0u) << "units left play at the edge";
            if (c.reaches_it) {
                EXPECT_GT(at_the_edge, 0u) << "no unit came to the edge";
            }
        } else {
            EXPECT_GT(left_play, 0u) << "a game of an earlier version plays by its rule";
        }
        dispose_current_map();
    }
}

namespace {

// A unit taken up and set down where it is wanted, on the ground there.
void place(int16 monster, const world_point2d &at)
{
    monster_data *m = get_monster_data(monster);
    const int16 body = m->body;
    unlink_object_from_cell(body);
    object_data *o = get_object_data(body);
    o->position.x = at.x;
    o->position.y = at.y;
    o->position.z = get_simulation_world_hooks().mesh_height_at_point(&at, 1);
    link_object_to_cell(body);
    m->blocked_directions = get_impassable_triangles(m->impassable_terrain, &at);
}

// The first of a team's units in play of the kind named.
int16 first_of_kind(int16 team, const char *name)
{
    for (const int16 i : team_units(team, true))
        if (std::strcmp(monster_definition_name(get_monster_data(i)->definition, 1), name) == 0)
            return i;
    return NONE;
}

} // namespace

// A bowman by the west edge of the first level told to shoot a swordsman who stands
// too close: it keeps its range, stepping back toward the edge as he comes on, and
// stops at the margin, in play, however long he presses it. In a game of the version
// before, the same bowman stepped into the margin and left play (as the Bowmen of
// the film ford-nightfall did).
TEST_F(edge_of_the_field, ABowmanKeepingItsRangeByTheEdgeStopsAtTheMarginInPlay)
{
    for (const int16 version : {current_game_version, int16(4)}) {
        SCOPED_TRACE(version);
        start(game_of_version(four_cc("01lv"), version));
        const int16 bowman = first_of_kind(0, "Bowman"), enemy = first_of_kind(1, "Swordsman");
        ASSERT_NE(bowman, NONE);
        ASSERT_NE(enemy, NONE);
        constexpr int32 y = 31300;
        place(bowman, {world_margin + 300, y});
        // An enemy that holds its ground a few steps east of the bowman, too near to
        // be shot at from where it stands.
        place(enemy, {world_margin + 700, y});
        get_monster_data(enemy)->speed = 0;
        const uint8 data[2] = {};
        ASSERT_TRUE(send_attack_command(NONE, data, 1, &bowman, 1, &enemy));
        bool left_play = false;
        int32 nearest = INT32_MAX;
        for (int32 second = 0; second < 40 && !left_play && get_monster_data(bowman); ++second) {
            run_for(30);
            if (!get_monster_data(bowman))
                break;   // cut down
            left_play = walked_off(bowman);
            if (!left_play) {
                const world_point2d at = body_position(bowman);
                EXPECT_TRUE(inside_the_margin(at)) << at.x << ", " << at.y;
                nearest = min_of(nearest, distance_from_the_margin(at));
            }
        }
        if (version >= first_game_version_keeping_units_on_the_field) {
            EXPECT_FALSE(left_play) << "the bowman left play at the edge";
            EXPECT_LT(nearest, 256) << "the bowman never came to the margin";
        } else {
            EXPECT_TRUE(left_play) << "a game of an earlier version plays by its rule";
        }
        dispose_current_map();
    }
}
