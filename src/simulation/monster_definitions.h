// Monster definitions ('mons'): what one kind of unit looks like, its body, attacks,
// movement over the terrain, sounds, effects and names. Loaded on demand into the
// "monster" group, which the monster module allocates; the postprocess turns tags
// into run-time indices once per load.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "tag_files/definitions.h"

namespace vask {

// Fixes the 1024-byte record that one kind of monster is stored and used in. Bytes up to offset
// 972 are the stored part, with tags naming other data; from there on come indices the postprocess
// fills in from those tags. Attacks are embedded as 64-byte blocks, each with its own run-time
// word at the end. The offsets beside the fields are part of the format, so the struct and the
// swap table have to change together. Readers get a record by index and use its indices, not its
// tags.
constexpr tag monster_definition_group_tag = four_cc("mons");
constexpr int16 maximum_monster_definitions = 32;
// Sizes the attacks array and is also the upper limit the postprocess puts on attack_count.
constexpr int16 maximum_monster_attacks = 4;
// Part of the stored layout: one more sequence would move each later field by two bytes, which the
// size check at the end of the record catches.
constexpr int16 number_of_monster_sequences = 18;
constexpr int16 number_of_monster_sounds = 10;

// Positions in monster_definition::sequences. Numbers 2, 8, 11, 12 and 14 have no name here but
// are still slots in the array, and the postprocess validates them like the rest.
enum monster_sequence_slot : int16 {
    _monster_sequence_idle = 0,
    _monster_sequence_moving = 1,
    _monster_sequence_blocked = 3,
    _monster_sequence_turning = 4,
    _monster_sequence_parrying = 5,
    _monster_sequence_hit = 6,
    _monster_sequence_picking_up = 7,
    _monster_sequence_celebrating = 9,
    _monster_sequence_idle_variant = 10,
    _monster_sequence_running = 13,
    _monster_sequence_ready = 15,
    _monster_sequence_taunting = 16,
    _monster_sequence_gliding = 17,
};

// Bits that combine in a sequence's band_mask: 0x5 stands for level and up together.
enum : uint16 {
    _attack_band_level = 0x1,
    _attack_band_down = 0x2,
    _attack_band_up = 0x4,
};

// Eight bytes, so the four in an attack cover offsets 12 to 43 and repetitions starts at 44.
struct monster_attack_sequence {
    uint16 band_mask;
    // An index into the monster's own collection, or NONE for no sequence.
    int16 sequence;
    uint8 unknown4[4];
};

struct monster_attack {
    uint16 flags;                         // 0
    uint16 hold_back;                     // 2: released only on a draw of at least this
    tag projectile_tag;                   // 4
    int16 minimum_range;                  // 8
    int16 maximum_range;                  // 10
    monster_attack_sequence sequences[4]; // 12
    uint16 repetitions;                   // 44
    int16 speed;                          // 46
    int16 speed_variance;                 // 48
    int16 velocity_spread;                // 50
    int16 recovery_ticks;                 // 52
    int16 recovery_saved_per_skill;       // 54
    int16 spread_saved_per_skill;         // 56
    int16 energy_cost;                    // 58
    uint16 marked;                        // 60: bit 0 beneficial
    // Written by the postprocess from projectile_tag for the attacks within attack_count; slots
    // beyond the count are not resolved.
    int16 projectile;                     // 62: run time
};
// Four of these blocks take 256 bytes, which puts the field after the array at 140 + 256 = 396. A
// different size would shift the rest of the definition.
static_assert(sizeof(monster_attack) == 64);

// Laid out to match the stored bytes, so fields cannot be reordered or resized on their own. The
// unused arrays keep later fields at their offsets.
struct monster_definition {
    uint32 flags;                               // 0
    tag collection_tag;                         // 4
    int16 sequences[number_of_monster_sequences];   // 8
    // Byte-swapped in one run with the sequences before it, 18 + 14 = 32 words. The postprocess
    // does not validate these as it does the sequences.
    int16 further_sequence_words[14];           // 44
    // One value for each of 16 terrain types; a negative one makes the type impassable and sets
    // its bit in impassable_terrain.
    int8 terrain_values[16];                    // 72
    uint16 impassable_terrain;                  // 88: built by the postprocess
    int16 friendly_spacing;                     // 90
    uint8 terrain_speed_factors[16];            // 92
    uint16 body_damage_chance;                  // 108
    int16 alarm_radius;                         // 110: comrades within it join a new target
    int16 retaliation_range;                    // 112
    int16 restoration_fraction;                 // 114
    int16 starting_ammunition;                  // 116
    int16 random_ammunition;                    // 118
    int16 hold_range;                           // 120
    uint8 unused122[2];                         // 122
    int16 turning_rate;                         // 124
    int16 speed;                                // 126
    uint16 mirror_chance;                       // 128
    int16 layer;                                // 130
    tag object_tag;                             // 132
    // From 0 to 4; the postprocess refuses a record outside that range, so loops over attacks can
    // use it directly.
    int16 attack_count;                         // 136
    int16 carriable_kind;                       // 138
    monster_attack attacks[maximum_monster_attacks];   // 140
    tag ambient_life_tag;                       // 396
    int16 unknown400;                           // 400
    int16 unknown402;                           // 402
    tag gib_death_group_tag;                    // 404
    uint8 unused408[2];                         // 408
    int16 maximum_ammunition;                   // 410
    uint16 gib_threshold;                       // 412
    uint16 flinch_threshold;                    // 414
    tag damage_reaction_group_tag;              // 416
    tag death_group_tag;                        // 420
    tag type_names_tag;                         // 424
    tag individual_names_tag;                   // 428
    tag third_list_tag;                         // 432
    uint8 unused436[2];                         // 436
    int16 monster_class;                        // 438
    int16 interface_word;                       // 440
    int16 experience_value;                     // 442
    tag sound_tags[number_of_monster_sounds];   // 444
    tag parried_group_tag;                      // 484
    tag no_damage_group_tag;                    // 488
    tag ammunition_tag;                         // 492
    // NONE, or a stamp from 0 to maximum_vision_stamp; other values refuse the record.
    int16 vision_range;                         // 496
    int16 power;                                // 498: strength (attack AI, spatial groups, map actions)
    int16 keep_away_distance;                   // 500: how far keep-distance attackers stay
    int16 point_value;                          // 502
    // Single bytes have no order to swap, so the swap table steps over these ten and the two
    // unused ones after them.
    uint8 sound_kinds[number_of_monster_sounds];    // 504
    uint8 unused514[2];                         // 514
    tag arrival_group_tag;                      // 516
    tag following_group_tag;                    // 520
    tag special_ability_text_tag;               // 524
    tag departure_group_tag;                    // 528
    int16 maximum_energy;                       // 532
    int16 energy_regeneration;                  // 534
    uint16 panic_hit_threshold;                 // 536
    uint16 panic_vitality_threshold;            // 538
    uint8 unused540[432];                       // 540
    // From here to the end nothing is byte-swapped: 1024 - 972 = 52 bytes.
    int16 name_counter;                         // 972: run time from here on
    int16 ammunition_projectile;                // 974
    // Parallel to sound_tags; NONE where the tag is NONE.
    int16 sounds[number_of_monster_sounds];     // 976
    int16 type_names;                           // 996
    int16 individual_names;                     // 998
    int16 third_list;                           // 1000
    int16 special_ability_text;                 // 1002
    int16 gib_death_group;                      // 1004
    int16 damage_reaction_group;                // 1006
    int16 death_group;                          // 1008
    int16 parried_group;                        // 1010
    int16 no_damage_group;                      // 1012
    int16 arrival_group;                        // 1014
    int16 departure_group;                      // 1016
    // Index of a local projectile group, loaded through the world hook and not through the
    // projectile group definitions as the other group words are.
    int16 following_group;                      // 1018
    int16 collection;                           // 1020
    int16 object_definition;                    // 1022
};
// Guards the stored size; a field added without giving up as many unused bytes stops the build.
static_assert(sizeof(monster_definition) == 1024);
extern const byte_swap_code monster_definition_byte_swap[];

// The largest attack count and the vision stamps a definition may carry (2 is the
// last stamp of the visibility buffers).
constexpr int16 maximum_vision_stamp = 2;

definition_group *get_monster_definitions();
// Null for a negative index, so the result has to be tested when the index may be NONE.
monster_definition *get_monster_definition(int16 index);

// Returns false for a damaged record or a given reference that does not load; the run-time words
// are complete only after true.
bool postprocess_monster_definition(definition_group *group, int16 index, uint32 tag_identifier, void *record);
void monster_definition_references(definition_group *group, int16 index, void *record,
                                   definition_reference_report report);

} // namespace vask
