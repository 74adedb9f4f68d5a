// The world's upward calls: the one table the program registers into at start-up.
#include "world/world_hooks.h"

namespace vask {

namespace {

// Holds the single table of world hooks and hands it out by reference, so that a procedure
// registered through get_world_hooks is the one later callers reach.
world_hook_procedures hooks;

} // namespace

world_hook_procedures &get_world_hooks() { return hooks; }

// Works on the hooks in place instead of replacing the table, so a reference taken earlier from
// get_world_hooks stays valid. A reset lookup such as get_object_definition answers NONE again,
// until a procedure is registered anew.
void reset_world_hooks()
{
    hooks.refresh_monsters_near_cell.reset();
    hooks.get_sound_definition.reset();
    hooks.play_sound.reset();
    hooks.get_object_definition.reset();
    hooks.get_projectile_definition.reset();
    hooks.get_projectile_group_definition.reset();
    hooks.get_object_animation.reset();
    hooks.set_object_animation.reset();
    hooks.new_object.reset();
    hooks.delete_object.reset();
    hooks.get_object_state.reset();
    hooks.set_object_sequence.reset();
    hooks.change_object.reset();
    hooks.move_object_to.reset();
    hooks.get_object_point.reset();
    hooks.get_object_definition_size.reset();
    hooks.damage_object.reset();
    hooks.push_object.reset();
    hooks.new_projectile_group.reset();
    hooks.new_flag.reset();
    hooks.alert_units_near_fire.reset();
    hooks.cause_damage_at.reset();
    hooks.find_map_action.reset();
    hooks.map_action_succeeded.reset();
    hooks.map_action_error.reset();
    hooks.launch_projectile.reset();
    hooks.cell_first_object.reset();
    hooks.get_damage_target.reset();
    hooks.damage_monster.reset();
    hooks.damage_projectile_object.reset();
    hooks.hit_flag.reset();
    hooks.start_camera_shake.reset();
    hooks.reseat_cell_objects.reset();
}

} // namespace vask
