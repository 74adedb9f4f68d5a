// Players and teams, rebuilt from the new game parameters at every new map. The
// entries come from films and packets: every index and count read from them is
// checked before use.
#include "simulation/players.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/sorting.h"
#include "cseries/world_math.h"
#include "simulation/monsters.h"
#include "simulation/simulation_hooks.h"
#include "simulation/unit_definitions.h"
#include "shell/world_clock.h"
#include "world/markers.h"
#include "world/mesh.h"

#include <algorithm>
#include <bit>

#include <cstring>

namespace vask {

// Rebuilds the player and team records for a new map from a list of player entries, and answers
// later questions about players, teams and captains. The rebuild moves spectators to the end,
// groups the remaining players under captains, separates the colours, gives each captain a team,
// and lets the members follow their captain. The steps share indices: entry i, player record i and
// grouping slot i mean the same person, so the order of the entries must not change once the
// records are made. The local player's index, team and leadership are kept in globals that are
// valid only after a rebuild. Helpers beside it count a map's sides, sort entries by team and
// check entries read from outside.
int32 local_player_index = NONE;
int32 local_team_index = NONE;
// Nonzero when the local player is a captain or stands alone in a game with playable teams. Each
// rebuild clears it before the teams are handed out.
int32 local_player_leads_team = 0;
// Teams with at least one member, counted at the end of a rebuild.
int32 teams_in_play = 0;

// Replacement colours for players whose own are too much alike. The length 20 is repeated in
// separate_group_colors, both as the remainder and as the limit of attempts, so the three must
// change together.
const player_color player_color_table[20] = {
    {57670, 0, 0, 0},         {0, 48495, 0, 0},         {32767, 11140, 0, 0},     {61602, 63568, 0, 0},
    {47840, 47840, 65535, 0}, {21626, 20971, 26214, 0}, {0, 54394, 54394, 0},     {0, 0, 60947, 0},
    {44563, 65535, 65535, 0}, {54394, 22281, 65535, 0}, {57015, 47185, 0, 0},     {26214, 26214, 0, 0},
    {0, 42597, 51772, 0},     {65535, 41942, 41942, 0}, {51772, 38665, 65535, 0}, {0, 14417, 35388, 0},
    {27524, 0, 24903, 0},     {65535, 65535, 53083, 0}, {13762, 25558, 0, 0},     {49151, 49806, 42597, 0},
};

namespace {

constexpr uint32 single_player_rules_option = 0x80;
constexpr int16 team_one_short_sound = 3;

// Both arrays start without storage; initialize_players takes the null data pointer as the sign
// that they still have to be allocated.
data_array player_array = {"player", maximum_players, int16(sizeof(player_data)), 0, 0, NONE, 0, 0, nullptr, nullptr};
data_array team_array = {"team", maximum_teams, int16(sizeof(team_data)), 0, 0, NONE, 0, 0, nullptr, nullptr};

const byte_swap_code player_appearance_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_2byte, _bs_2byte, 32, 32,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_end_group};

// Weighted squared distance with blue counted twice. The shift by 4 brings a channel difference
// down to at most 4096, so the sum fits an int32. The limit is 1360 squared: with green and blue
// equal, reds must lie about 21760 apart. Table colours 4 and 8 differ by 204, -1106 and 0 after
// the shift, which gives 1264852, so they count as too close.
bool colors_too_close(const player_color &a, const player_color &b)
{
    const int32 red = (int32(a.red) - int32(b.red)) >> 4;
    const int32 green = (int32(a.green) - int32(b.green)) >> 4;
    const int32 blue = (int32(a.blue) - int32(b.blue)) >> 4;
    return red * red + green * green + 2 * blue * blue < 1849600;
}

// Colours of a group of entries (indices into entries) made distinct, last first. The
// first `held` entries of the group keep their colours: the others only keep away from
// them.
void separate_group_colors(player_entry *entries, const int16 *group, int16 group_count, int16 held = 0)
{
    for (int16 position = int16(group_count - 1); position >= held; --position) {
        player_entry &entry = entries[group[position]];
        // The identifier fixes where the search in the table begins, so the same entries give the
        // same colours on every run. Identifier 3 gives 138, hence table colour 18, then 19, then
        // 0.
        uint32 k = 46u * uint32(entry.player_identifier);
        int32 replacements = 0;
        bool again = true;
        // After a replacement the whole group is compared again, because the new colour may clash
        // with a member that was already passed. The limit of 20 ends the search when no table
        // colour fits; the entry then keeps the last one tried.
        while (again && replacements < 20) {
            again = false;
            for (int16 other = int16(group_count - 1); other >= 0; --other) {
                if (other == position)
                    continue;
                if (colors_too_close(entry.appearance.color, entries[group[other]].appearance.color)) {
                    entry.appearance.color = player_color_table[k % 20];
                    ++k;
                    ++replacements;
                    again = true;
                    break;
                }
            }
        }
    }
}

// Order for the sort: higher second_icon first, then lower identifier first. Zero is returned only
// when both are equal.
int32 compare_player_entries(const void *first, const void *second)
{
    const player_entry *a = static_cast<const player_entry *>(first);
    const player_entry *b = static_cast<const player_entry *>(second);
    if (a->appearance.second_icon != b->appearance.second_icon)
        return a->appearance.second_icon > b->appearance.second_icon ? -1 : 1;
    if (a->player_identifier != b->player_identifier)
        return a->player_identifier < b->player_identifier ? -1 : 1;
    return 0;
}

// One more than the highest team of the unit palette, never beyond the 16 team records.
int16 map_team_count()
{
    const simulation_world_hooks &world = get_simulation_world_hooks();
    int16 count = 0;
    const int16 entries = world.unit_palette_count();
    // Gaps are counted too: a palette with teams 0, 2 and 5 gives 6, since the result serves as
    // the range of team indices and not as a number of sides.
    for (int16 i = 0; i < entries; ++i) {
        const marker_palette_entry *entry = world.get_unit_palette_entry(i);
        if (entry && entry->type == _marker_unit && unit_palette_team(entry) >= 0 &&
            unit_palette_team(entry) < maximum_teams)
            count = max_of(count, int16(unit_palette_team(entry) + 1));
    }
    return count;
}

int16 count_teams(uint16 mask) { return int16(std::popcount(mask)); }

// The first network game version whose players take only the map's sides.
constexpr int16 first_game_version_of_map_sides = 4;
// The first version of the game whose team members' own colours keep away from the
// other sides' (the version the new game parameters record).
constexpr int16 first_game_version_of_distinct_member_colors = 5;

// Working state of the grouping, indexed by entry. captain[i] is the index of the entry that leads
// i, or NONE for a free player; an entry that is its own captain stands for a formed team.
// members, free_list, free_count and formed are derived from captain and go stale when it changes,
// until count_groups runs again.
struct team_grouping {
    int16 active;
    int16 captain[maximum_players];
    int16 members[maximum_players];
    int16 free_list[maximum_players];
    int16 free_count;
    int16 formed;
};

void count_groups(const player_entry *, team_grouping &g)
{
    std::memset(g.members, 0, sizeof g.members);
    g.free_count = 0;
    g.formed = 0;
    for (int16 i = 0; i < g.active; ++i) {
        if (g.captain[i] == NONE)
            g.free_list[g.free_count++] = i;
        else
            ++g.members[g.captain[i]];
        // The leader is included in its own member count, so a captain without followers has
        // members equal to 1.
        if (g.captain[i] == i)
            ++g.formed;
    }
}

// Frees the leader as well as the followers. The entries' captain identifiers are cleared along
// with the grouping because the colouring later reads the entries, not the grouping.
void dissolve_team(player_entry *entries, team_grouping &g, int16 leader)
{
    for (int16 i = 0; i < g.active; ++i) {
        if (g.captain[i] == leader) {
            g.captain[i] = NONE;
            entries[i].captain_identifier = NONE;
        }
    }
}

// Brings the active players into at most `limit` teams, one change per round. With five free
// players and a limit of 2, two rounds make captains, then three rounds add a player to a smallest
// team, ending with 3 and 2. The draws come from the game's random sequence, so adding, dropping
// or reordering one changes the teams and whatever is drawn afterwards.
void form_teams(player_entry *entries, team_grouping &g, int16 limit)
{
    for (int32 guard = 0; guard < 4 * maximum_players * maximum_players; ++guard) {
        count_groups(entries, g);
        // Too many teams were announced: the smallest goes first, the lowest index on a tie, and
        // its players become free to be placed again. The recount is needed because both the
        // loop's test and the sizes depend on it.
        while (g.formed > limit) {
            int16 smallest = NONE;
            for (int16 i = 0; i < g.active; ++i)
                if (g.captain[i] == i && (smallest == NONE || g.members[i] < g.members[smallest]))
                    smallest = i;
            dissolve_team(entries, g, smallest);
            count_groups(entries, g);
        }
        // If every free player could lead a team of his own within the limit, nobody has to be
        // joined to anyone and the free players are left alone.
        const int16 possible = int16(g.formed + g.free_count);
        if (possible <= limit)
            break;
        if (g.formed < limit) {
            // free_count cannot be zero here: formed plus free_count exceeds the limit while
            // formed is below it.
            const int16 chosen = g.free_list[game_random() % uint16(g.free_count)];
            g.captain[chosen] = chosen;
            entries[chosen].captain_identifier = entries[chosen].player_identifier;
        } else if (g.free_count > 0 && g.formed > 0) {
            const int16 chosen = g.free_list[game_random() % uint16(g.free_count)];
            int16 fewest = maximum_players + 1;
            for (int16 i = 0; i < g.active; ++i)
                if (g.captain[i] == i)
                    fewest = min_of(fewest, g.members[i]);
            int16 smallest[maximum_players];
            int16 smallest_count = 0;
            for (int16 i = 0; i < g.active; ++i)
                if (g.captain[i] == i && g.members[i] == fewest)
                    smallest[smallest_count++] = i;
            // Drawing among all the teams of the lowest size keeps sizes even without favouring
            // the lower indices.
            const int16 team = smallest[game_random() % uint16(smallest_count)];
            g.captain[chosen] = team;
            entries[chosen].captain_identifier = entries[team].player_identifier;
        } else {
            break;
        }
    }
    count_groups(entries, g);
    // A captain without followers becomes a free player again, so from here on a captain
    // identifier of NONE also marks somebody who plays alone. The later steps treat such a player
    // as a leader.
    for (int16 i = 0; i < g.active; ++i)
        if (g.captain[i] == i && g.members[i] < 2)
            dissolve_team(entries, g, i);
}

} // namespace

// Makes an entry from outside usable: both names get a terminator in their last byte, and a
// desired team outside 0 to maximum_teams - 1 becomes NONE, that is, no preference.
void check_player_entry(player_entry *entry)
{
    entry->appearance.name[sizeof entry->appearance.name - 1] = 0;
    entry->appearance.team_name[sizeof entry->appearance.team_name - 1] = 0;
    if (entry->desired_team < NONE || entry->desired_team >= maximum_teams)
        entry->desired_team = NONE;
}

data_array *get_player_array() { return &player_array; }
data_array *get_team_array() { return &team_array; }

player_data *get_player_data(int16 index) { return static_cast<player_data *>(get_used_datum(&player_array, index)); }
team_data *get_team_data(int16 index) { return static_cast<team_data *>(get_used_datum(&team_array, index)); }

bool team_in_use(int32 team)
{
    // The range is tested on the full int32 before the narrowing, so that a value such as 65536 is
    // refused and not taken for team 0.
    return team >= 0 && team < maximum_teams && get_team_data(int16(team)) != nullptr;
}

// Writes the captain's own name for a team of one and his team name for a larger one, cut to size
// - 1 characters and terminated. The name is left empty when the team is not in use or has no
// captain; with size 0 or less nothing is written.
void get_team_display_name(int16 team, char *name, int32 size)
{
    if (size <= 0)
        return;
    name[0] = 0;
    const team_data *record = team_in_use(team) ? get_team_data(team) : nullptr;
    const player_data *captain = record ? get_player_data(record->captain) : nullptr;
    if (!captain)
        return;
    const char *source = record->member_count < 2 ? captain->appearance.name : captain->appearance.team_name;
    const size_t length = strnlen(source, sizeof captain->appearance.name);
    const size_t n = min_of(length, size_t(size - 1));
    std::memcpy(name, source, n);
    name[n] = 0;
}

// May be called again and again: storage is allocated once, and the local indices are reset only
// when the team array is first allocated. Each rebuild starts with this call.
void initialize_players()
{
    if (!player_array.data)
        allocate_data_array(&player_array);
    if (!team_array.data) {
        allocate_data_array(&team_array);
        local_player_index = NONE;
        local_team_index = NONE;
    }
}

void dispose_players_for_map()
{
    invalidate_data_array(&player_array);
    invalidate_data_array(&team_array);
}

// Bit t of the result stands for team t, which the current game kind withholds from players. The
// count pointer may be null.
uint16 get_reserved_teams(int16 *count)
{
    const uint16 mask = get_simulation_hooks().reserved_teams_for_game_kind(int16(get_game_data()->scoring_kind));
    int16 n = 0;
    for (int32 bit = 0; bit < maximum_teams; ++bit)
        if (mask & (1u << bit))
            ++n;
    if (count)
        *count = n;
    return mask;
}

// Decides whether one marker makes its team a side that players can take: a commandable unit of a
// valid team, not out of play and not killed at creation. The game kind is compared only when
// kinds_apply is set. The loaded map and a map read from its tag both go through this test, so
// their counts follow the same rule.
bool unit_marker_gives_side(const marker_palette_entry *entry, const marker_data *marker, int32 scoring_kind,
                            bool kinds_apply)
{
    if (!entry || !marker || entry->type != _marker_unit || marker->type != _marker_unit)
        return false;
    const int16 team = unit_palette_team(entry);
    return team >= 0 && team < maximum_teams && !(unit_palette_flags(entry) & _unit_palette_not_commandable) &&
           (!kinds_apply || game_kind_matches(entry->scoring_kinds, scoring_kind)) &&
           !(marker->flags & (_unit_marker_out_of_play | _unit_marker_killed_at_creation));
}

// The sides of the loaded map as a team mask. Zero means that no marker qualifies, which the
// rebuild takes as permission to use every team.
uint16 map_side_teams()
{
    const simulation_world_hooks &world = get_simulation_world_hooks();
    const bool kinds_apply = monster_in_network_kind_rules();
    const int32 kind = int32(get_game_data()->scoring_kind);
    uint16 sides = 0;
    const int16 markers = world.unit_marker_count();
    for (int16 i = 0; i < markers; ++i) {
        const marker_data *marker = world.get_unit_marker(i);
        const marker_palette_entry *entry = marker ? world.get_unit_palette_entry(marker->palette_index) : nullptr;
        if (unit_marker_gives_side(entry, marker, kind, kinds_apply))
            sides = uint16(sides | (1u << unit_palette_team(entry)));
    }
    return sides;
}

// Counts the sides of a map from its tag, without using the loaded world. It returns NONE when the
// markers cannot be read or memory runs out, which differs from 0, a map that was read but shows
// no side. The three buffers are released here.
int16 count_map_sides(tag map_tag, int32 scoring_kind)
{
    marker_palette_entry *palette = nullptr;
    marker_data *markers = nullptr;
    int32 palette_count = 0, marker_count = 0;
    if (!read_mesh_markers(map_tag, &palette, &palette_count, &markers, &marker_count))
        return NONE;
    // A marker names the n-th palette entry of its own type: the unit entries' places.
    int32 *unit_entries = static_cast<int32 *>(allocate_memory(uint32(max_of<int32>(palette_count, 1)) * 4u));
    // With palette types unit, other, unit the list becomes 0, 2, so a marker with palette index 1
    // means palette entry 2. If the allocation failed the count stays 0, every marker is skipped
    // below, and the result is NONE.
    int32 unit_entry_count = 0;
    for (int32 i = 0; unit_entries && i < palette_count; ++i)
        if (palette[i].type == _marker_unit)
            unit_entries[unit_entry_count++] = i;
    uint16 sides = 0;
    for (int32 i = 0; i < marker_count; ++i) {
        const marker_data &marker = markers[i];
        if (marker.type != _marker_unit || marker.palette_index < 0 || marker.palette_index >= unit_entry_count)
            continue;
        const marker_palette_entry *entry = &palette[unit_entries[marker.palette_index]];
        if (unit_marker_gives_side(entry, &marker, scoring_kind, true))
            sides = uint16(sides | (1u << unit_palette_team(entry)));
    }
    const bool counted = unit_entries != nullptr;
    free_memory(unit_entries);
    free_memory(palette);
    free_memory(markers);
    return counted ? count_teams(sides) : int16(NONE);
}

void build_players_and_teams_from_parameters(int16 count, const player_entry *entries, int16 local_index)
{
    // The shell's table hands the parameters read-only: the players' own copy is
    // rebuilt and written back, as the entries are rewritten in place.
    new_game_parameters *parameters = get_new_game_parameters();
    if (entries == parameters->players) {
        build_players_and_teams(count, parameters->players, local_index);
        return;
    }
    // Entries from elsewhere are worked on in a local copy, so the caller does not see the
    // reordering, captains or colours that the rebuild writes into them. The count is limited
    // before the copy because the buffer holds maximum_players entries.
    player_entry copy[maximum_players];
    const int16 n = pin(count, int16(0), maximum_players);
    std::memcpy(copy, entries, sizeof(player_entry) * size_t(n));
    build_players_and_teams(n, copy, local_index);
}

// The order of the steps matters: spectators are moved before any record is made, teams are formed
// before colours are assigned, and leaders get their teams before members look them up. The
// entries are changed in place.
void build_players_and_teams(int16 count, player_entry *entries, int16 local_index)
{
    initialize_players();
    count = pin(count, int16(0), maximum_players);
    if (local_index < NONE || local_index >= count)
        local_index = NONE;
    for (int16 i = 0; i < count; ++i)
        check_player_entry(&entries[i]);

    int16 reserved_count = 0;
    const uint16 reserved = get_reserved_teams(&reserved_count);
    auto team_reserved = [reserved](int32 team) { return team >= 0 && team < maximum_teams && (reserved & (1u << team)); };

    // Spectators, and the players who follow a spectator, move behind everybody else.
    int16 active = count;
    int32 spectator_id = 0;
    bool spectators = false;
    for (int16 i = 0; i < count; ++i) {
        if (entries[i].flags & _player_entry_spectator) {
            spectator_id = entries[i].player_identifier;
            spectators = true;
            break;
        }
    }
    if (spectators) {
        // Running from the end means that the entries shifted down by a move have already been
        // examined. A, S, B, F, with S a spectator and F his follower, becomes A, B, F, S with
        // active 2. A local index of 2 (B) drops to 1, while one that points at S or F becomes
        // NONE.
        for (int16 i = int16(count - 1); i >= 0; --i) {
            if (!(entries[i].flags & _player_entry_spectator) && entries[i].captain_identifier != spectator_id)
                continue;
            player_entry moved = entries[i];
            std::memmove(&entries[i], &entries[i + 1], sizeof(player_entry) * size_t(count - 1 - i));
            moved.captain_identifier = NONE;
            entries[count - 1] = moved;
            --active;
            if (local_index == i)
                local_index = NONE;
            else if (local_index > i)
                --local_index;
        }
    }
    local_player_index = local_index;
    local_player_leads_team = 0;

    make_data_array_valid(&player_array);
    make_data_array_valid(&team_array);
    clear_alliances();

    const int16 team_count = map_team_count();
    for (int16 t = 0; t < team_count; ++t) {
        const int16 index = new_datum(&team_array);
        team_data *team = get_team_data(index);
        // The salt is kept across the clearing because it belongs to the data array's bookkeeping,
        // not to the team.
        const uint16 salt = team->salt;
        std::memset(team, 0, sizeof *team);
        team->salt = salt;
        team->reserved = NONE;
        team->flag_change_time = NONE;
        team->captain = NONE;
    }

    team_grouping grouping = {};
    grouping.active = active;
    // Records are made in entry order for spectators too; the later loops rely on record i
    // belonging to entry i.
    for (int16 i = 0; i < count; ++i) {
        const int16 index = new_datum(&player_array);
        player_data *player = get_player_data(index);
        player->computer = entries[i].computer;
        player->team = team_reserved(entries[i].desired_team) ? int16(NONE) : entries[i].desired_team;
        player->flags |= entries[i].flags;
        player->identifier = entries[i].player_identifier;
        player->reserved = 0;
        player->status = entries[i].unknown16;
    }
    // Turns captain identifiers into entry indices. A captain who is not among the active players
    // leaves NONE, so his followers count as free; on equal identifiers the first entry wins.
    for (int16 i = 0; i < active; ++i) {
        grouping.captain[i] = NONE;
        if (entries[i].captain_identifier == NONE)
            continue;
        for (int16 j = 0; j < active; ++j)
            if (entries[j].player_identifier == entries[i].captain_identifier) {
                grouping.captain[i] = j;
                break;
            }
    }

    const game_data_record &g = *get_game_data();
    const bool forming = !(g.options & single_player_rules_option);
    // With teams formed from the players (a network game), only the map's sides take
    // them, not every team of the unit palette: a team the map gives no unit a player
    // commands (the ford's wildlife) would leave its player with nothing, eliminated as
    // the game begins. A map that shows no side at all keeps every team. Where every
    // team is a side, nothing changes. A network game names the version of the game
    // that announced it in its option bits 18 and 19, which the clock reads as its
    // level: a film of a game played before version 4 keeps the teams it was played
    // with, or it would replay another battle.
    const bool sides_only = forming && get_difficulty_level() >= first_game_version_of_map_sides;
    const uint16 sides = sides_only ? map_side_teams() : uint16(0);
    const auto side_team = [sides](int32 team) { return sides == 0 || (sides & (1u << team)); };
    // Sides 1011 in binary with team 1 reserved leave 2 playable teams. Without a side mask, 4
    // teams of which 1 is reserved leave 3.
    const int16 playable = sides != 0 ? count_teams(uint16(sides & ~reserved))
                                      : max_of(int16(team_count - reserved_count), int16(0));
    if (playable > 0 && forming) {
        int16 limit = playable;
        // The requested number of teams applies only from 1 up to playable. With 4 playable teams,
        // 2 gives a limit of 2, while 0 or 6 leaves it at 4.
        const int16 maximum_team_count = int16(g.network_setup_value);
        if (maximum_team_count > 0 && maximum_team_count <= playable)
            limit = maximum_team_count;
        form_teams(entries, grouping, limit);
    }

    // Has to follow form_teams, since colours depend on the final captains. The results are then
    // copied to the player records by identifier.
    assign_player_colors(entries, count, g.game_version < first_game_version_of_distinct_member_colors);
    for (int16 i = 0; i < count; ++i) {
        const int16 player = find_player_by_id(entries[i].player_identifier);
        if (player != NONE)
            get_player_data(player)->appearance = entries[i].appearance;
    }

    // Team indices of the leaders.
    const bool seeded = difficulty_at_least(3);
    // The draws for team places come from the setup seed, and the saved seed is put back
    // afterwards, so they do not move the game's own random sequence.
    const uint32 saved_seed = game_random_seed();
    if (seeded)
        seed_game_random(g.team_setup_seed);
    for (int16 i = 0; i < active; ++i) {
        player_data *player = get_player_data(i);
        const bool leader = grouping.captain[i] == NONE || grouping.captain[i] == i;
        // With no teams on the map playable is 0, so leaving here also keeps the remainders below
        // from dividing by zero.
        if (!leader || playable == 0) {
            player->team = NONE;
            continue;
        }
        int32 team = player->team;
        // Without seeding the places simply rotate: setup seed 7, player 2 and 4 teams give 9 % 4
        // = 1.
        if (team == NONE)
            team = seeded ? int32(game_random() % uint16(team_count)) : int32((g.team_setup_seed + i) % team_count);
        if (team < 0 || team >= team_count)
            team = 0;
        player->team = NONE;
        // Tries the wanted team first, then the following ones around the end. With 4 teams, 2
        // wanted and 2 and 3 taken, the leader gets 0 if it is open to him. When nothing is free
        // he stays without a team.
        for (int16 step = 0; step < team_count; ++step) {
            const int16 candidate = int16((team + step) % team_count);
            team_data *record = get_team_data(candidate);
            if (record->member_count == 0 && !team_reserved(candidate) && side_team(candidate)) {
                record->member_count = 1;
                record->captain = i;
                player->team = candidate;
                break;
            }
        }
        if (i == local_player_index)
            local_player_leads_team = 1;
    }
    if (seeded)
        seed_game_random(saved_seed);

    // A separate pass, because a member may stand before his captain in the entries. The captain
    // was already counted when he took the team, so only followers add to member_count here.
    for (int16 i = 0; i < count; ++i) {
        player_data *player = get_player_data(i);
        if (player->team == NONE && i < active && grouping.captain[i] != NONE) {
            player->team = get_player_data(grouping.captain[i])->team;
            if (team_in_use(player->team))
                ++get_team_data(player->team)->member_count;
        }
        if (!team_in_use(player->team))
            player->team = NONE;
        player->initial_team = player->team;
    }
    teams_in_play = 0;
    for (int16 t = 0; t < team_count; ++t) {
        team_data *team = get_team_data(t);
        team->initial_member_count = team->member_count;
        if (team->member_count > 0)
            ++teams_in_play;
    }
    for (int16 i = active; i < count; ++i)
        get_player_data(i)->flags |= _player_absent;

    // Also covers a local player who was moved behind the others as a spectator: he has no index
    // any more, so the visibility limit is lifted.
    local_team_index = local_player_index == NONE ? int32(NONE) : int32(get_player_data(int16(local_player_index))->team);
    if (local_player_index == NONE)
        lift_visibility_limit();
}

void byte_swap_player_entry(player_entry *entry)
{
    byte_swap_records("player entry", entry, int32(sizeof *entry), 1, player_entry_definition);
}

void byte_swap_player_appearance(player_appearance_data *appearance)
{
    byte_swap_records("player appearance", appearance, int32(sizeof *appearance), 1, player_appearance_byte_swap);
}

// Works in three steps: leaders and lone players are separated from each other, then each leader's
// members from him, from one another and from the other leaders, and last the captain's colour
// becomes the main colour of the whole team.
void assign_player_colors(player_entry *entries, int16 count, bool as_played_before_version_5)
{
    count = pin(count, int16(0), maximum_players);
    int16 group[maximum_players] = {};
    int16 n = 0;
    for (int16 i = 0; i < count; ++i)
        if (entries[i].captain_identifier == entries[i].player_identifier || entries[i].captain_identifier == NONE)
            group[n++] = i;
    separate_group_colors(entries, group, n);
    const int16 leader_count = n;
    int16 leaders[maximum_players] = {};
    std::copy(group, group + leader_count, leaders);
    for (int16 i = 0; i < count; ++i) {
        // A team's members keep apart from one another and from their leader, and from
        // every other side's colour too: the member's own colour marks him on the board
        // and in the lists, and one that matched another side's (a new player's first
        // colour is everybody's) read as that side's.
        n = 0;
        for (int16 l = 0; l < leader_count && !as_played_before_version_5; ++l)
            if (entries[leaders[l]].player_identifier != entries[i].player_identifier)
                group[n++] = leaders[l];
        // Other leaders stand in front and are held. For leaders A and B, with C and D led by A,
        // the group is B, A, C, D with held 1: D is adjusted first, then C, then A, and B stays as
        // it is.
        const int16 held = n;
        group[n++] = i;
        // Its members: players led by it, not sides of their own (a side's captain is
        // itself or none), so that no player stands in the group twice, whatever the
        // entries' identifiers.
        for (int16 j = 0; j < count; ++j)
            if (j != i && entries[j].captain_identifier == entries[i].player_identifier &&
                entries[j].captain_identifier != NONE && entries[j].captain_identifier != entries[j].player_identifier)
                group[n++] = j;
        if (n > held + 1)
            separate_group_colors(entries, group, n, held);
    }
    for (int16 i = 0; i < count; ++i) {
        if (entries[i].captain_identifier == NONE)
            continue;
        for (int16 j = 0; j < count; ++j) {
            if (entries[j].player_identifier == entries[i].captain_identifier) {
                // The player's own separated colour survives as second_color while the captain's
                // takes its place. For a captain both end up the same, so overwriting in place
                // does not disturb his members, whichever comes first.
                entries[i].appearance.second_color = entries[i].appearance.color;
                entries[i].appearance.color = entries[j].appearance.color;
                break;
            }
        }
    }
}

// Puts each leader directly before his members, leaders in sorted order. A player whose captain is
// not placed as a leader is an orphan: the first pass marks him and puts him at the end, and the
// second treats him as a leader, so his own followers can gather behind him. Two passes are enough
// because by then everybody is a leader or has one.
void sort_player_entries_by_team(player_entry *entries, int16 count, bool drop_orphan_captains)
{
    count = pin(count, int16(0), maximum_players);
    if (count == 0)
        return;
    heap_sort(entries, count, int32(sizeof(player_entry)), compare_player_entries);
    for (int16 i = 0; i < count; ++i)
        entries[i].flags &= uint16(~_player_entry_leader_without_captain);
    player_entry buffer[maximum_players];
    for (int32 pass = 0; pass < 2; ++pass) {
        int16 placed = 0;
        // The placed bit has to be cleared at the start of each pass, since the copy back from the
        // buffer carries it along. It is still set on the entries when the function returns.
        for (int16 i = 0; i < count; ++i)
            entries[i].flags &= uint16(~_player_entry_placed);
        for (int16 i = 0; i < count; ++i) {
            player_entry &leader = entries[i];
            if (leader.flags & _player_entry_placed)
                continue;
            const bool is_leader = leader.player_identifier == leader.captain_identifier ||
                                   leader.captain_identifier == NONE ||
                                   (leader.flags & _player_entry_leader_without_captain);
            if (!is_leader)
                continue;
            leader.flags |= _player_entry_placed;
            buffer[placed++] = leader;
            for (int16 j = 0; j < count; ++j) {
                player_entry &member = entries[j];
                if (!(member.flags & _player_entry_placed) && member.captain_identifier == leader.player_identifier) {
                    member.flags |= _player_entry_placed;
                    buffer[placed++] = member;
                }
            }
        }
        bool orphans = false;
        for (int16 i = 0; i < count; ++i) {
            player_entry &entry = entries[i];
            if (entry.flags & _player_entry_placed)
                continue;
            // With drop_orphan_captains the captain is forgotten for good; otherwise the
            // identifier stays and only the flag makes him a leader.
            entry.flags |= _player_entry_placed | _player_entry_leader_without_captain;
            if (drop_orphan_captains)
                entry.captain_identifier = NONE;
            buffer[placed++] = entry;
            orphans = true;
        }
        std::memcpy(entries, buffer, sizeof(player_entry) * size_t(count));
        if (!orphans)
            break;
    }
}

void recount_players()
{
    recount_data_array(&player_array);
    recount_data_array(&team_array);
}

// The flag makes this work once per team until the team records are rebuilt: later calls return
// before the sound is queued.
void mark_team_one_short(int16 team)
{
    team_data *record = team_in_use(team) ? get_team_data(team) : nullptr;
    if (!record || (record->flags & _team_one_short))
        return;
    record->flags |= _team_one_short;
    get_simulation_hooks().queue_interface_sound(team_one_short_sound);
}

void delete_player(int16 index)
{
    if (get_player_data(index))
        delete_datum(&player_array, index);
}

// Searches up to the array's high-water mark and passes over unused slots. The lowest index wins
// if an identifier occurs twice; NONE means nobody has it.
int16 find_player_by_id(int32 identifier)
{
    for (int16 i = 0; i < player_array.high_water; ++i) {
        const player_data *player = get_player_data(i);
        if (player && player->identifier == identifier)
            return i;
    }
    return NONE;
}

int16 local_team_player_count()
{
    return team_in_use(local_team_index) ? get_team_data(int16(local_team_index))->member_count : int16(0);
}

bool local_player_is_team_captain() { return local_player_leads_team != 0; }

// False as well when the team is not in use or its captain's record is gone, so false does not
// prove that a human leads it.
bool team_captain_is_computer(int16 team)
{
    const team_data *record = team_in_use(team) ? get_team_data(team) : nullptr;
    const player_data *captain = record ? get_player_data(record->captain) : nullptr;
    return captain && captain->computer != 0;
}

} // namespace vask
