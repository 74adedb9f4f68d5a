// Target choice: how a monster looks for an enemy to fight among the bodies around it,
// when it accepts one (and rouses its comrades), the point it aims at and chases, its
// distance to the target, and where it backs off to. Called by the per-tick update,
// damage, the movement step, monster removal, the action steps and the retreat order.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

struct monster_data;

// Search modes of find_monster_target.
enum target_search_mode : int16 {
    _search_around = 0,
    _search_for_another = 1,
    _search_around_target = 2,
    _search_comrades_targets = 3,
};

// Mode bits of set_monster_target.
enum : uint16 {
    _target_overrides_script = 0x1,
    _target_alerts_comrades = 0x2,
    _target_by_direction = 0x4,
};

// Monster flag 0x100: the target stands within 2048 units (kept by the range status).
constexpr uint32 _monster_target_near = 0x100;
// The range status when a keep-distance monster must back off.
constexpr int32 range_status_back_off = INT32_MIN;

// A monster index or NONE.
int16 find_monster_target(int16 monster, int16 mode);
// Whether the candidate is (now or already) the monster's target.
bool set_monster_target(int16 monster, int16 candidate, uint16 mode);
// Comrades of the monster's team and class around it take the target.
void alert_comrades(int16 monster, int16 target);
// The point aimed at: height mode 0 the target body's base, 1 three quarters of its
// height, others its position; lead ticks of the body's velocity added. False when the
// monster has no target that can be found.
bool get_monster_target_point(int16 monster, world_point3d *point, int16 height_mode, int16 lead);
// Below 0 too close by that much, 0 in range, above 0 too far by that much, and
// range_status_back_off when a keep-distance monster must stay farther away.
int32 get_target_range_status(int16 monster);
// Where the pursuer meets the target running on; false when there is no such point.
bool predict_interception_point(int16 pursuer, int16 target, world_point2d *point);
// A point 4096 units away in the safest direction (away from the threat point when
// one is given) and the facing there; false when the monster has no body.
bool find_retreat_point(int16 monster, const world_point2d *threat, world_point2d *point, angle *facing);

} // namespace vask
