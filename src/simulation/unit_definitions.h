// Alliances between teams, artifact definitions ('arti'), unit definitions ('unit')
// and their per-player coloured copies. The monster module allocates the groups at
// start-up; every hostility test goes through teams_are_allied or monsters_are_friends.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "simulation/monster_definitions.h"
#include "tag_files/definitions.h"

namespace vask {

struct rgb_color;

constexpr tag artifact_definition_group_tag = four_cc("arti");
constexpr tag unit_definition_group_tag = four_cc("unit");
constexpr int16 maximum_artifact_definitions = 16;
constexpr int16 maximum_unit_definitions = 512;
constexpr int16 maximum_alliance_teams = 16;

enum : uint32 {
    _artifact_has_attack = 0x1,
    _artifact_used_up_when_spent = 0x2,   // out of charges, it goes as a thrown object would
};

struct artifact_definition {
    uint32 flags;                 // 0
    int32 unknown4;               // 4
    int16 charges;                // 8: uses a carrier gets; 0 with no extra: no charges needed
    int16 charges_extra;          // 10: a random number of further uses, up to this
    int16 unknown12;              // 12
    uint8 unused14[2];            // 14
    tag collection_tag;           // 16
    int16 sequence;               // 20
    int16 further_sequences[3];   // 22
    tag unknown_tags[4];          // 28
    int32 unknown44[2];           // 44
    int16 damage_modifiers[16];   // 52
    monster_attack attack;        // 84: its projectile tag at 88, run-time index at 146
    tag string_list_tag;          // 148
    uint8 unused152[4];           // 152
    int16 collection;             // 156: run time
    int16 string_list;            // 158: run time
    uint8 unused160[8];           // 160
};
static_assert(sizeof(artifact_definition) == 168);
extern const byte_swap_code artifact_definition_byte_swap[];

struct object_data;
// Whether a carrier may use the artifact's attack with what its object has left.
bool artifact_has_charges_left(const artifact_definition *artifact, const object_data *object);

struct unit_definition {
    tag monster_tag;                  // 0
    tag collection_reference_tag;     // 4
    uint8 unused8[110];               // 8
    int16 owner;                      // 118: NONE as loaded; a player's copy names its player
    tag unit_tag;                     // 120: a copy keeps the tag it was made from
    int16 monster_definition;         // 124: run time
    int16 collection_reference;       // 126: run time (a copy: the player's coloured instance)
};
static_assert(sizeof(unit_definition) == 128);
extern const byte_swap_code unit_definition_byte_swap[];

definition_group *get_artifact_definitions();
definition_group *get_unit_definitions();
artifact_definition *get_artifact_definition(int16 index);
unit_definition *get_unit_definition(int16 index);

bool postprocess_artifact_definition(definition_group *group, int16 index, uint32 tag_identifier, void *record);
bool postprocess_unit_definition(definition_group *group, int16 index, uint32 tag_identifier, void *record);
void unit_definition_references(definition_group *group, int16 index, void *record,
                                definition_reference_report report);

// A player's copy of a unit definition coloured in the two colours (none: uncoloured);
// NONE when the definition is missing or the group is full. The caller sets the owner.
int16 new_player_unit(tag unit_tag, const rgb_color *primary, const rgb_color *secondary);
// The unit definition entry owned by the player for the monster definition, or NONE.
int16 find_player_unit_for_monster_definition(int16 player, int16 monster_definition);
// The entry with that unit tag owned by the player, or NONE.
int16 find_player_unit(int16 player, tag unit_tag);

// Alliances. Entries outside 0..15 are never allied (films without a local player pass -1).
bool teams_are_allied(int32 team_a, int32 team_b);
bool monsters_are_friends(int16 monster_a, int16 monster_b);
// Called by the alliance command and the attack step.
void set_team_alliance(int16 team_a, int16 team_b, bool allied);
// When players and teams are built for a new game.
void clear_alliances();
// By the scoring pass.
void break_all_alliances();

// Active squads: remembered selections of up to the pool's 256 monsters in 16 squads,
// each a chain of pool entries. Nothing in the game flow calls them yet.
constexpr int16 maximum_active_squads = 16;
constexpr int16 squad_pool_size = 256;
struct active_squad {
    uint16 identifier;    // the datum's salt; 0 = free
    int16 first;          // first pool entry of its chain, NONE when empty
    uint8 unused4[2];
    int16 value;          // copied from the selection it was made from
};
static_assert(sizeof(active_squad) == 8);
struct squad_entry {
    int16 monster;        // NONE when free
    int16 next;           // next entry of the chain, NONE at its end
};
// Map start and end, with the monsters: the squads emptied, the pool allocated (a
// fatal error when it cannot be) and freed.
void initialize_active_squads_for_new_map();
void dispose_active_squads();
// A new squad of those monsters (each first taken out of every squad), NONE when the
// 16 are taken.
int16 new_active_squad(int16 value, int16 count, const int16 *monsters);
// Takes the monster out of every squad; a squad left empty is deleted.
void remove_monster_from_active_squads(int16 monster);
active_squad *get_active_squad(int16 squad);
// The squad's monsters in chain order, at most maximum; the count.
int16 get_active_squad_monsters(int16 squad, int16 *monsters, int16 maximum);

} // namespace vask
