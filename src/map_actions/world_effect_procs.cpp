// World effects a script starts around the units: CD music ('cdau'), a lightning
// bolt from an ambient sound source at the nearest of the subjects ('ligh'), and the
// placed local projectile groups switched on, dimmed or ended ('lpgr'). Each acts
// once per run and keeps no state. Called through the procedure table.
#include "map_actions/action_procs.h"
#include "map_actions/map_action_hooks.h"
#include "map_actions/map_actions.h"
#include "map_actions/unit_behaviours.h"
#include "simulation/monster_identifiers.h"
#include "simulation/projectiles.h"
#include "world/local_projectile_groups.h"
#include "world/markers.h"

namespace vask {

namespace {

constexpr int32 cd_fade_ticks = 90;
constexpr int16 maximum_struck_subjects = 400;
constexpr int16 maximum_switched_groups = 96;
constexpr uint32 _marker_group_off = 0x1;

} // namespace

int16 cd_audio_action_proc(int16 action)
{
    const bool repeat = action_has_flag(action, four_cc("repe"));
    if (action_has_flag(action, four_cc("faou")))
        get_map_action_hooks().fade_out_cd_audio(cd_fade_ticks);
    int32 track;
    if (read_action_parameter_long(action, four_cc("trak"), _parameter_integer, &track)) {
        const bool fade_in = action_has_flag(action, four_cc("fain"));
        get_map_action_hooks().request_cd_audio_track(int16(track), repeat, fade_in, fade_in ? cd_fade_ticks : 0);
    }
    return _action_success;
}

int16 lightning_action_proc(int16 action)
{
    int16 identifiers[maximum_struck_subjects], subjects[maximum_struck_subjects];
    const int16 listed = read_action_parameter_list(action, four_cc("subj"), _parameter_monster_identifier, identifiers,
                                                    maximum_struck_subjects);
    const int16 count = monster_identifiers_to_indices(identifiers, subjects, listed);
    int16 source;
    int32 radius, projectile;
    if (count == 0 || !read_action_parameter_short(action, four_cc("soun"), _parameter_sound_source_identifier, &source) ||
        !read_action_parameter_long(action, four_cc("radi"), _parameter_world_distance, &radius) ||
        !read_action_parameter_long(action, four_cc("proj"), _parameter_projectile, &projectile))
        return 0;
    // A projectile whose tag the data lacks strikes nothing.
    if (projectile == NONE)
        return 0;
    // The bolt starts at the source's marker, so it does not hang on whether sound plays.
    world_point3d origin = {0, 0, 0};
    if (const marker_data *marker = find_marker_by_identifier(_marker_sound_source, source))
        origin = marker->position;
    const world_point2d from = {origin.x, origin.y};
    int16 target = NONE;
    int32 nearest = 0;
    for (int16 i = 0; i < count; ++i) {
        if (!unit_body(subjects[i]))
            continue;
        const world_point2d p = unit_position(subjects[i]);
        const int32 d = world_distance2d(&from, &p);
        if (d < radius && (target == NONE || d < nearest)) {
            target = subjects[i];
            nearest = d;
        }
    }
    projectile_request request = {};
    request.definition = int16(projectile);
    request.flags = 1;
    request.position = origin;
    request.damage_scale = 256;
    request.source_monster = request.source_projectile = request.source_object = NONE;
    request.target_monster = target;
    new_projectile(&request);
    // The action strikes again on each later run while it stays active.
    return 0;
}

int16 local_projectile_group_action_proc(int16 action)
{
    int16 identifiers[maximum_switched_groups], groups[maximum_switched_groups];
    const int16 count = read_action_parameter_list(action, four_cc("grou"), _parameter_local_projectile_group_identifier,
                                                   identifiers, maximum_switched_groups);
    if (action_has_flag(action, four_cc("__on")))
        for (int16 i = 0; i < count; ++i) {
            marker_data *marker = find_marker_by_identifier(_marker_local_projectile_group, identifiers[i]);
            if (marker && marker->instance == NONE) {
                marker->flags &= ~_marker_group_off;
                new_local_projectile_group_from_marker(marker);
            }
        }
    const int16 found = find_local_projectile_groups(identifiers, count, groups);
    if (found == 0)
        return _action_success;
    int32 opacity;
    if (read_action_parameter_long(action, four_cc("opac"), _parameter_fixed, &opacity))
        for (int16 i = 0; i < found; ++i)
            set_local_projectile_group_intensity(groups[i], uint16(pin<int32>(opacity, 0, 65535)));
    if (action_has_flag(action, four_cc("_off")))
        for (int16 i = 0; i < found; ++i)
            stop_local_projectile_group(groups[i]);
    return _action_success;
}

} // namespace vask
