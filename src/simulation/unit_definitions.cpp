// Alliances, artifact and unit definitions. The groups are allocated by the monster
// module's initialiser; a player's copy of a unit definition lives in the unit group
// for the whole game.
#include "simulation/unit_definitions.h"

#include "graphics/collection_references.h"
#include "graphics/shapes.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/simulation_hooks.h"
#include "cseries/data.h"
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "shell/world_clock.h"
#include "tag_files/string_definitions.h"

#include <cstdio>
#include <cstring>

namespace vask {

// Holds the artifact and unit definition groups with their byte-swap layouts, the alliance matrix
// and the pool of squad chains. Postprocessing turns a record's tags into run-time indices and
// refuses the record when a required one cannot be found. The player lookups scan the unit group
// by the owner stored in the record, so a coloured copy is found without a tag lookup. Friendship
// tests end in the matrix, whose entries only set_team_alliance can set. Squads are chains through
// one shared pool, which initialize_active_squads_for_new_map must have allocated before the squad
// calls do any work.
const byte_swap_code artifact_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, 2,
    _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_begin_group, 16, _bs_2byte, _bs_end_group,
    // The carried artifact's attack, laid out as a monster definition's.
    _bs_2byte, _bs_2byte, _bs_4byte, _bs_2byte, _bs_2byte,
    _bs_begin_group, 4, _bs_2byte, _bs_2byte, 4, _bs_end_group,
    _bs_begin_group, 10, _bs_2byte, _bs_end_group,
    _bs_4byte, 4, _bs_2byte, _bs_2byte, 8,
    _bs_end_group};

// A bare number is a run of bytes left as they are. The entries add up to the record: 4 + 4 + 110
// + 2 + 4 + 2 + 2 = 128, so a change to unit_definition must be matched here.
const byte_swap_code unit_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte, 110, _bs_2byte, _bs_4byte, _bs_2byte, _bs_2byte,
    _bs_end_group};

namespace {

constexpr tag alliance_string_list_tag = four_cc("inal");
constexpr uint32 alliances_allowed_option = 0x2000;
constexpr int16 alliance_made_sound = 26;
constexpr int16 alliance_ended_sound = 27;

// The owner and the run-time indices start at NONE because 0 is a usable index; a blank record
// with owner 0 could be taken for one of player 0's.
const unit_definition default_unit_definition = [] {
    unit_definition d = {};
    d.monster_tag = tag(NONE);
    d.collection_reference_tag = tag(NONE);
    d.owner = NONE;
    d.unit_tag = tag(NONE);
    d.monster_definition = NONE;
    d.collection_reference = NONE;
    return d;
}();

definition_group artifact_group = {
    "artifact", artifact_definition_group_tag, 1, maximum_artifact_definitions, int16(sizeof(artifact_definition)),
    nullptr, postprocess_artifact_definition, nullptr, nullptr, artifact_definition_byte_swap,
    definition_group_marker, nullptr, nullptr, nullptr, NONE, 0, nullptr};

definition_group unit_group = {
    "unit", unit_definition_group_tag, 1, maximum_unit_definitions, int16(sizeof(unit_definition)),
    unit_definition_references, postprocess_unit_definition, nullptr, &default_unit_definition,
    unit_definition_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, NONE, 0, nullptr};

// Row: the team that grants the alliance; column: the team it is granted to. The two directions
// are separate entries and may differ.
int32 alliance_matrix[maximum_alliance_teams][maximum_alliance_teams];

bool team_in_matrix(int32 team) { return team >= 0 && team < maximum_alliance_teams; }

// Both 0 and NONE stand for "no tag".
bool given_tag(tag t) { return t != 0 && t != tag(NONE); }

} // namespace

definition_group *get_artifact_definitions() { return &artifact_group; }
definition_group *get_unit_definitions() { return &unit_group; }

artifact_definition *get_artifact_definition(int16 index)
{
    return static_cast<artifact_definition *>(get_definition_data(&artifact_group, index));
}

unit_definition *get_unit_definition(int16 index)
{
    return static_cast<unit_definition *>(get_definition_data(&unit_group, index));
}

// Returns false at the first thing it cannot resolve, so the fields after that point are not
// filled in.
bool postprocess_artifact_definition(definition_group *, int16, uint32, void *record)
{
    artifact_definition *artifact = static_cast<artifact_definition *>(record);
    artifact->collection = load_collection(artifact->collection_tag);
    if (artifact->collection == NONE || !sequence_index_valid(artifact->collection, artifact->sequence))
        return false;
    // Set to NONE before the tag is looked at, so that a record without a projectile does not keep
    // whatever number was loaded in this run-time field.
    artifact->attack.projectile = NONE;
    if (artifact->attack.projectile_tag != tag(NONE)) {
        artifact->attack.projectile = get_definition(get_projectile_definitions(), artifact->attack.projectile_tag);
        if (artifact->attack.projectile == NONE)
            return false;
    }
    artifact->string_list = NONE;
    if (given_tag(artifact->string_list_tag)) {
        artifact->string_list = load_string_list(artifact->string_list_tag);
        if (artifact->string_list == NONE)
            return false;
    }
    return true;
}

// Pairs each tag with the address of the run-time index that belongs to it, the same two pairs
// that postprocess_unit_definition resolves.
void unit_definition_references(definition_group *, int16, void *record, definition_reference_report report)
{
    unit_definition *unit = static_cast<unit_definition *>(record);
    report(collection_reference_group_tag, unit->collection_reference_tag, &unit->collection_reference, 0);
    report(monster_definition_group_tag, unit->monster_tag, &unit->monster_definition, 0);
}

bool postprocess_unit_definition(definition_group *group, int16 index, uint32, void *record)
{
    unit_definition *unit = static_cast<unit_definition *>(record);
    unit->monster_definition = get_definition(get_monster_definitions(), unit->monster_tag);
    unit->collection_reference = get_definition(get_collection_reference_definitions(), unit->collection_reference_tag);
    if (unit->monster_definition == NONE || unit->collection_reference == NONE)
        return false;
    const monster_definition *monster = get_monster_definition(unit->monster_definition);
    const collection_reference *reference = static_cast<const collection_reference *>(
        get_definition_data(get_collection_reference_definitions(), unit->collection_reference));
    // Each side names a collection of its own; the unit is refused unless they agree, since its
    // colours would otherwise belong to a different collection from its monster.
    if (monster->collection_tag != reference->collection_tag) {
        report_error(error_data_mismatch, __FILE__, __LINE__,
                     "%s unit definition has mismatched collection reference (%s) and monster (%s).",
                     tag_to_string(get_definition_subgroup(group, index)), tag_to_string(reference->collection_tag),
                     tag_to_string(monster->collection_tag));
        return false;
    }
    // A loaded entry belongs to no player, and its own subgroup tag goes into unit_tag, where a
    // copy carries the tag of its original.
    unit->owner = NONE;
    unit->unit_tag = get_definition_subgroup(group, index);
    return true;
}

int16 new_player_unit(tag unit_tag, const rgb_color *primary, const rgb_color *secondary)
{
    const int16 original = get_definition(&unit_group, unit_tag);
    if (original == NONE)
        return NONE;
    // Taken by value, so that add_definition does not read its source through a pointer into the
    // group it is adding to. The new entry is likewise fetched afresh by index.
    const unit_definition source = *get_unit_definition(original);
    // An unnamed slot: no tag lookup finds a player's copy, only its index.
    const int16 copy = add_definition(&unit_group, forgotten_definition_tag, &source);
    if (copy == NONE)
        return NONE;
    unit_definition *unit = get_unit_definition(copy);
    // With either colour missing, or when no coloured instance can be made, the copy keeps the
    // collection reference of its source and is still returned.
    if (primary && secondary) {
        const int16 instance =
            new_collection_reference_instance(source.collection_reference_tag, primary, secondary, false);
        if (instance != NONE)
            unit->collection_reference = instance;
    }
    // The slot is filed under forgotten_definition_tag, so this field is what ties the copy to its
    // original and lets find_player_unit match it.
    unit->unit_tag = unit_tag;
    return copy;
}

// Scans from index 0 and returns the first match, so with duplicates the lowest index wins. Slots
// without data are skipped.
int16 find_player_unit(int16 player, tag unit_tag)
{
    for (int16 i = 0; i < unit_group.count; ++i) {
        const unit_definition *unit = get_unit_definition(i);
        if (unit && unit->owner == player && unit->unit_tag == unit_tag)
            return i;
    }
    return NONE;
}

// Compares run-time monster indices, so it can only match units whose postprocessing has resolved
// the monster.
int16 find_player_unit_for_monster_definition(int16 player, int16 monster_definition)
{
    for (int16 i = 0; i < unit_group.count; ++i) {
        const unit_definition *unit = get_unit_definition(i);
        if (unit && unit->owner == player && unit->monster_definition == monster_definition)
            return i;
    }
    return NONE;
}

bool teams_are_allied(int32 team_a, int32 team_b)
{
    // Tested before the range check, so a team outside the matrix still counts as allied with
    // itself: -1 and -1 give true, -1 and 3 give false.
    if (team_a == team_b)
        return true;
    // The matrix has 16 teams a side; a team outside it (a film without a local
    // player asks with -1) is allied with nobody but itself.
    if (!team_in_matrix(team_a) || !team_in_matrix(team_b))
        return false;
    // Reads team_a's row only, so the order of the arguments matters. If just set_team_alliance(2,
    // 5, true) has been called, (2, 5) is allied and (5, 2) is not.
    return alliance_matrix[team_a][team_b] != 0;
}

bool monsters_are_friends(int16 monster_a, int16 monster_b)
{
    const monster_data *a = get_monster_data(monster_a);
    const monster_data *b = get_monster_data(monster_b);
    if (!a || !b)
        return false;
    const monster_definition *da = get_monster_definition(a->definition);
    const monster_definition *db = get_monster_definition(b->definition);
    // This test and the panic test come before the teams are compared, so such a monster is no
    // friend even to its own team. A definition that cannot be found merely skips the class test.
    if ((da && da->monster_class == 5) || (db && db->monster_class == 5))
        return false;
    if ((a->order_flags & _order_panicked) || (b->order_flags & _order_panicked))
        return false;
    return teams_are_allied(a->team, b->team);
}

// Changes one direction only: what team_a grants to team_b. Nothing is changed, played or posted
// unless the game option allows alliances and two different teams are in use.
void set_team_alliance(int16 team_a, int16 team_b, bool allied)
{
    const game_data_record &g = *get_game_data();
    if (!(g.options & alliances_allowed_option) || team_a == team_b || !team_in_use(team_a) || !team_in_use(team_b))
        return;
    alliance_matrix[team_a][team_b] = allied ? 1 : 0;
    const bool playback = g.game_type == _game_type_playback;
    if (team_a == local_team_index)
        get_simulation_hooks().queue_interface_sound(allied ? alliance_made_sound : alliance_ended_sound);
    // Outside playback the local team hears the sound for its own act but gets no message. In
    // playback it gets both, and the names are then spelled out for either team.
    if (team_a == local_team_index && !playback)
        return;
    const int16 list = load_string_list(alliance_string_list_tag);
    char name_a[64], name_b[64], text[256];
    get_team_display_name(team_a, name_a, int32(sizeof name_a));
    if (team_b == local_team_index && !playback)
        std::snprintf(name_b, sizeof name_b, "%s", get_string_from_list(list, 2));
    else
        get_team_display_name(team_b, name_b, int32(sizeof name_b));
    const char *format = get_string_from_list(list, allied ? 0 : 1);
    // The list's texts take two names; anything else in them is printed as it stands.
    int32 names = 0;
    // Only %s and %% are accepted, because the text is about to be used as a format with two
    // string arguments. "%s %d" is marked as not well formed, while "%%s" counts no name, since
    // the pair %% is stepped over together.
    bool well_formed = true;
    for (const char *c = format; *c; ++c) {
        if (*c != '%')
            continue;
        if (c[1] == '%') {
            ++c;
        } else if (c[1] == 's') {
            ++names;
            ++c;
        } else {
            well_formed = false;
        }
    }
    // Fewer than two names is fine, as surplus arguments are ignored; a third %s would read an
    // argument that was never passed.
    if (well_formed && names <= 2)
        std::snprintf(text, sizeof text, format, name_a, name_b);
    else
        std::snprintf(text, sizeof text, "%s", format);
    get_simulation_hooks().post_message(text);
}

void clear_alliances() { std::memset(alliance_matrix, 0, sizeof alliance_matrix); }

void break_all_alliances()
{
    for (int32 a = 0; a < maximum_alliance_teams; ++a) {
        for (int32 b = 0; b < maximum_alliance_teams; ++b) {
            // The first alliance found is enough: the whole matrix is cleared and the sound is
            // queued once, however many alliances there were. With none, nothing is heard.
            if (a != b && alliance_matrix[a][b]) {
                clear_alliances();
                get_simulation_hooks().queue_interface_sound(alliance_ended_sound);
                return;
            }
        }
    }
}

// ---- Active squads.

namespace {

data_array squad_array = {"active_squads", maximum_active_squads, int16(sizeof(active_squad)), 0, 0, NONE, 0, 0,
                          nullptr, nullptr};
// Null until the first map is set up and again after disposal; the squad functions test it and
// then do nothing or report no squad.
squad_entry *squad_pool = nullptr;

// Takes the monster out of the squad's chain; true when it was in it.
bool unlink_squad_monster(active_squad *squad, int16 monster)
{
    // Walks by the address of the link and not by the entry, so the head needs no case of its own.
    // In a chain 3, 7, 9, removing the monster held in entry 7 writes 9 into entry 3's next.
    int16 *link = &squad->first;
    while (*link != NONE) {
        squad_entry &entry = squad_pool[*link];
        if (entry.monster == monster) {
            // The index is saved before the link is overwritten, and the entry is blanked only
            // after its next has been copied; otherwise the rest of the chain would be lost.
            const int16 freed = *link;
            *link = entry.next;
            squad_pool[freed] = {NONE, NONE};
            return true;
        }
        link = &entry.next;
    }
    return false;
}

} // namespace

void initialize_active_squads_for_new_map()
{
    if (!squad_array.data)
        allocate_data_array(&squad_array);
    make_data_array_valid(&squad_array);
    if (!squad_pool) {
        squad_pool = static_cast<squad_entry *>(allocate_memory(sizeof(squad_entry) * squad_pool_size));
        if (!squad_pool) {
            report_error(error_out_of_memory, "simulation/unit_definitions", __LINE__,
                         "couldn't allocate memory for squad monster pool");
            return;
        }
    }
    // The pool is kept from one map to the next, so its entries are marked free again here. NONE
    // is the free mark because 0 is a possible monster index.
    for (int16 i = 0; i < squad_pool_size; ++i)
        squad_pool[i] = {NONE, NONE};
}

void dispose_active_squads()
{
    if (squad_array.data)
        invalidate_data_array(&squad_array);
    free_memory(squad_pool);
    squad_pool = nullptr;
}

// Without the pool no squad is handed out, even if the array still holds data, because its chain
// could not be followed.
active_squad *get_active_squad(int16 squad)
{
    return squad_pool ? static_cast<active_squad *>(get_used_datum(&squad_array, squad)) : nullptr;
}

void remove_monster_from_active_squads(int16 monster)
{
    if (!squad_pool)
        return;
    for (int16 i = 0; i < squad_array.high_water; ++i) {
        active_squad *squad = get_active_squad(i);
        // A squad is deleted only if this call took its last monster. One that was empty already
        // stays, which new_active_squad relies on while its new squad has no members yet.
        if (squad && unlink_squad_monster(squad, monster) && squad->first == NONE)
            delete_datum(&squad_array, i);
    }
}

int16 new_active_squad(int16 value, int16 count, const int16 *monsters)
{
    if (!squad_pool)
        return NONE;
    // The slot is taken before any monster is moved, so when no slot is free the existing squads
    // are left as they were.
    const int16 index = new_datum(&squad_array);
    if (index == NONE)
        return NONE;
    active_squad *squad = get_active_squad(index);
    squad->first = NONE;
    squad->value = value;
    // Done for the whole list before the chain is built, which also returns the monsters' old
    // entries to the pool for the search below.
    for (int16 i = 0; i < count; ++i)
        remove_monster_from_active_squads(monsters[i]);
    // Points at the link to be filled next, first the squad's head and then the next field of the
    // newest entry, which keeps the chain in the order of the list.
    int16 *tail = &squad->first;
    for (int16 i = 0; i < count; ++i) {
        int16 free_entry = NONE;
        for (int16 e = 0; e < squad_pool_size && free_entry == NONE; ++e)
            if (squad_pool[e].monster == NONE)
                free_entry = e;
        // When the pool runs out the squad is kept with the monsters linked so far, and its index
        // is still returned.
        if (free_entry == NONE)
            break;
        squad_pool[free_entry] = {monsters[i], NONE};
        *tail = free_entry;
        tail = &squad_pool[free_entry].next;
    }
    return index;
}

int16 get_active_squad_monsters(int16 squad, int16 *monsters, int16 maximum)
{
    const active_squad *s = get_active_squad(squad);
    int16 count = 0;
    // An unknown squad starts at NONE and so yields a count of 0 with nothing written.
    for (int16 e = s ? s->first : int16(NONE); e != NONE && count < maximum; e = squad_pool[e].next)
        monsters[count++] = squad_pool[e].monster;
    return count;
}

bool artifact_has_charges_left(const artifact_definition *artifact, const object_data *object)
{
    // Both numbers at 0 mean the artifact needs no charges, so it may be used even without an
    // object. With charges 3 and extra 0, an object with charges left is required.
    if (artifact->charges <= 0 && artifact->charges_extra <= 0)
        return true;
    return object && object->charges != uncounted_charges && object->charges > 0;
}

} // namespace vask
