// The attack AI: map actions (and, in demo games, the driver for one team in
// rotation) queue groups of monsters with a region they may strike in; every 32 ticks
// the pass gives each queued monster the enemy spatial group that scores best for it,
// pairs it with the member it prefers and sends the orders as attack commands that
// execute at once on every machine.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

constexpr int32 attack_ai_buffer_size = 8192;

// Flags bit 0: no distance limit; otherwise targets lie within radius of the point.
struct attack_ai_parameters {
    uint32 flags;
    world_point2d point;
    int32 radius;
};
static_assert(sizeof(attack_ai_parameters) == 16);

// Start-up: the globals (a fatal error when they cannot be had). Map end: nothing.
void allocate_attack_ai();
void dispose_attack_ai();
// The map-action buffer reset and each new map: the queue emptied and the preference
// matrix rebuilt before the next pass.
void invalidate_attack_ai();
// The driver, before the map actions run.
void reset_attack_ai_groups();
attack_ai_parameters default_attack_ai_parameters();
void add_attack_ai_group(const int16 *monsters, int16 count, const attack_ai_parameters *parameters);
// Every monster in play of the team (any team for NONE) as one group.
void add_team_to_attack_ai(int16 team);
// The pass, after the map actions.
void update_attack_ai();
// One line per queued group, newest first.
void attack_ai_debug_text(char *text, int32 size);

int32 attack_ai_definition_preference(int16 attacker_definition, int16 target_definition);

// The state trace (globals part): the queued groups in queue order and the
// preference matrix's recompute flag.
struct state_encoder;
void encode_attack_ai_state(state_encoder *encoder);

} // namespace vask
