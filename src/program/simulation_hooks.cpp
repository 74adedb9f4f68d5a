// The simulation's registrations: its calls up to sound and the interface, its calls
// to the world's mesh, models and markers, the unit marker type's procedures (the
// world's marker placement makes the armies through them), and the definitions the
// world asks the simulation for. Each entry left out keeps its do-nothing default.
#include "program/simulation_hooks.h"
#include "program/postgame_report_flow.h"
#include "render/overhead_map.h"

#include "map_actions/action_procs.h"
#include "map_actions/ambient_wildlife_procs.h"
#include "map_actions/map_actions.h"
#include "simulation/monster_damage.h"
#include "render/automatic_camera.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/projectiles.h"
#include "interface/screen_text.h"
#include "interface/selection.h"
#include "simulation/commands.h"
#include "simulation/monster_identifiers.h"
#include "simulation/players.h"
#include "simulation/simulation_hooks.h"
#include "sound/interface_sounds.h"
#include "sound/sound_definitions.h"
#include "sound/sound_manager.h"
#include "world/explosions.h"
#include "world/markers.h"
#include "world/fire.h"
#include "world/mesh.h"
#include "world/models.h"
#include "world/world_hooks.h"

#include <cstdio>

namespace vask {

namespace {

bool point_on_map(const world_point2d *point)
{
    return mesh_cells && point->x >= 0 && point->y >= 0 && point->x < int32(mesh_width) * cell_size &&
           point->y < int32(mesh_height) * cell_size;
}

int32 mesh_height_at(const world_point2d *point, int16 mode)
{
    // The world takes a point off the map to the nearest cell; the simulation's
    // objects learn that they left it.
    return point_on_map(point) ? int32(get_mesh_height_at_point(point, mode)) : int32(no_ground_height);
}

void mesh_normal_at(const world_point2d *point, world_vector3d *normal)
{
    if (!mesh_cells || !precalculated_normals) {
        *normal = {0, 0, 16384};
        return;
    }
    const precalculated_normal *n = get_mesh_normal_at_point(point);
    *normal = {n->x, n->y, n->z};
}

bool point_in_mesh_media(const world_point2d *point)
{
    if (!point_on_map(point))
        return false;
    const uint16 flags = get_mesh_cell(point->x >> cell_shift, point->y >> cell_shift)->flags;
    if (flags & _cell_surrounded_by_media)
        return true;
    if (!(flags & (_cell_media_first | _cell_media_second)))
        return false;
    return get_mesh_hooks().point_in_media(point->x >> texel_shift, point->y >> texel_shift);
}

bool mesh_height_limit(int32 *limit)
{
    const mesh_header *header = get_mesh_header();
    if (!header || !(header->flags & _mesh_ceiling))
        return false;
    *limit = header->ceiling_height;
    return true;
}

// The models linked to the cell under the proposed end and to its eight neighbours,
// each tested once.
bool model_collision_around_cell(const world_point3d *from, world_point3d *to, world_vector3d *normal, int16)
{
    if (!mesh_cells)
        return false;
    const int32 cx = to->x >> cell_shift, cy = to->y >> cell_shift;
    int16 tested[9];
    int16 count = 0;
    for (int32 dy = -1; dy <= 1; ++dy)
        for (int32 dx = -1; dx <= 1; ++dx) {
            const int32 x = cx + dx, y = cy + dy;
            if (x < 0 || y < 0 || x >= mesh_width || y >= mesh_height)
                continue;
            const int16 model = get_mesh_cell(x, y)->model;
            bool seen = model == NONE;
            for (int16 i = 0; i < count && !seen; ++i)
                seen = tested[i] == model;
            if (seen)
                continue;
            tested[count++] = model;
            if (model_collision(model, from, to, normal, 0))
                return true;
        }
    return false;
}

// The model standing on the cell under the point (a point off the map takes the
// nearest cell), probed straight down from height 4096.
bool model_height_below(const world_point2d *point, int32 *height)
{
    if (!mesh_cells)
        return false;
    const int32 x = pin(point->x >> cell_shift, int32(0), int32(mesh_width - 1));
    const int32 y = pin(point->y >> cell_shift, int32(0), int32(mesh_height - 1));
    const int16 model = get_mesh_cell(x, y)->model;
    if (model == NONE)
        return false;
    const world_point3d top = {point->x, point->y, 4096};
    world_point3d bottom = {point->x, point->y, -4096};
    world_vector3d normal;
    if (!model_collision(model, &top, &bottom, &normal, 0))
        return false;
    *height = bottom.z;
    return true;
}

// The marker list's i-th entry when it is a unit marker; none otherwise.
marker_data *unit_marker_at(int16 index)
{
    int32 count;
    marker_data *markers = get_markers(&count);
    if (!markers || index < 0 || index >= count || markers[index].type != _marker_unit)
        return nullptr;
    return &markers[index];
}

int16 marker_list_count()
{
    int32 count;
    get_markers(&count);
    return int16(count > INT16_MAX ? INT16_MAX : count);
}

// The first unit marker of the list with the identifier, the list read in place (the
// visibility asks for every unit it looks at, and the list holds every tree and rock).
marker_data *find_unit_marker_in_list(int16 identifier)
{
    int32 count;
    marker_data *markers = get_markers(&count);
    if (!markers)
        return nullptr;
    count = min_of(count, int32(INT16_MAX));
    for (int32 i = 0; i < count; ++i)
        if (markers[i].type == _marker_unit && markers[i].identifier == identifier)
            return &markers[i];
    return nullptr;
}

// A wild monster's behaviour: a map action of the behaviour's type, initially
// active, ending when its subject is gone, with the monster as its subject.
bool new_ambient_life_action(int16 monster, tag code)
{
    const int16 action = new_map_action(NONE);
    const monster_data *m = get_monster_data(monster);
    if (action == NONE || !m)
        return false;
    map_action_editor_view view;
    get_map_action_editor_fields(action, &view);
    std::snprintf(view.name, sizeof view.name, "monster %d ambient action", monster);
    const char type[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    std::snprintf(view.type, sizeof view.type, "%s", type);
    view.deactivation_condition = 2;
    view.initially_active = 1;
    view.only_once = view.no_delay_on_activation = view.no_delay_on_rescheduling = 0;
    set_map_action_editor_fields(action, &view);
    map_action_parameter_ref ref;
    const int16 identifier = int16(m->identifier);
    return add_action_parameter(&ref, action, four_cc("subj"), _parameter_monster_identifier) &&
           set_action_parameter_data(&ref, 1, &identifier);
}

// The teams the map's 'prta' actions reserve for the game kind: each integer
// parameter of two values or more reads {game kind, team, team, ...}.
uint16 reserved_teams_for_game_kind(int16 game_kind)
{
    uint16 mask = 0;
    const data_array *actions = get_map_action_array();
    for (int16 i = 0; actions && i < actions->high_water; ++i) {
        if (!get_map_action(i) || get_map_action_type(i) != four_cc("prta"))
            continue;
        map_action_parameter_ref ref;
        for (int16 k = 0; refresh_action_parameter_ref(&ref, i, k); ++k) {
            if (ref.type != _parameter_integer || ref.count < 2)
                continue;
            const int32 *values = static_cast<const int32 *>(action_parameter_data(&ref));
            if (!values || values[0] != game_kind)
                continue;
            for (int16 v = 1; v < ref.count; ++v)
                if (values[v] >= 0 && values[v] < 16)
                    mask = uint16(mask | (1u << values[v]));
        }
    }
    return mask;
}

} // namespace

void register_simulation_hooks()
{
    simulation_hook_procedures &hooks = get_simulation_hooks();
    hooks.queue_interface_sound = queue_interface_sound;
    hooks.playback_game_decided = postgame_report_game_decided;
    hooks.post_message = [](const char *text) { post_message(0, "%s", text); };
    // A line to the sender's team only is not shown to another team.
    hooks.chat_message = [](int16 player, uint16 flags, const char *text) {
        const player_data *speaker = get_player_data(player);
        if ((flags & 0x1) && local_team_index != NONE && (!speaker || speaker->team != local_team_index))
            return;
        add_message_log_line(0, player, text);
    };
    // The numbered groups the local player stored come back from its selection commands
    // (a film rebuilds them so); other players' groups are theirs alone.
    hooks.set_selection_group = [](int16 player, int16 group, int16 count, const int16 *monsters) {
        if (player != local_player_index)
            return;
        int16 identifiers[maximum_selection_monsters];
        const int16 n = pin(count, int16(0), maximum_selection_monsters);
        monster_indices_to_identifiers(monsters, identifiers, n);
        set_selection_group(group, n, identifiers);
    };
    // A teammate's drawing on the overhead map.
    hooks.add_map_drawing = receive_overhead_map_drawing;
    hooks.load_sound = [](tag sound_tag) { return get_definition(get_sound_definitions(), sound_tag); };
    hooks.play_object_sound = [](int16 sound, int16 object) { play_owner_sound(sound, object, 256); };
    hooks.stop_sounds_of_owner = stop_sounds_of_owner;
    hooks.set_camera_mode_flags = set_camera_mode_flags;
    hooks.reserved_teams_for_game_kind = reserved_teams_for_game_kind;
    hooks.offer_object_to_camera = [](int16 object, int16 player) { offer_automatic_camera_target(object, int8(player)); };
    hooks.new_ambient_life_action = new_ambient_life_action;
    hooks.initialize_ambient_life_state = initialize_ambient_life_state;
    // A unit that leaves the local player (or joins it) leaves its selection.
    hooks.selection_monster_removed = [](int16 monster) { selection_monster_removed(monster, 0); };
    hooks.selection_monster_changed = selection_monster_changed;
    // A unit that completes an order a map action gave reports to the action by its identifier.
    hooks.map_action_succeeded = [](int16 identifier) { map_action_succeeded(find_map_action(identifier)); };
    hooks.accumulate_map_action_state = accumulate_map_action_state_crc;

    simulation_world_hooks &world = get_simulation_world_hooks();
    world.map_width = [] { return mesh_cells ? mesh_width : int16(0); };
    world.map_height = [] { return mesh_cells ? mesh_height : int16(0); };
    world.mesh_height_at_point = mesh_height_at;
    world.mesh_normal_at_point = mesh_normal_at;
    world.point_in_media = point_in_mesh_media;
    world.height_limit = mesh_height_limit;
    world.model_collision_at_cell = model_collision_around_cell;
    world.model_height_at_point = model_height_below;
    world.unit_palette_count = [] { return count_marker_palette_entries(_marker_unit); };
    world.get_unit_palette_entry = [](int16 n) { return get_marker_palette_entry(_marker_unit, n); };
    world.unit_marker_count = marker_list_count;
    world.get_unit_marker = unit_marker_at;
    world.find_unit_marker = find_unit_marker_in_list;
    world.cell_flags = [](int32 x, int32 y) {
        return mesh_cells && x >= 0 && y >= 0 && x < mesh_width && y < mesh_height ? get_mesh_cell(x, y)->flags
                                                                                    : uint16(0);
    };
    world.cell_is_burning = cell_is_burning;
    world.cell_model = [](int32 x, int32 y) {
        return mesh_cells && x >= 0 && y >= 0 && x < mesh_width && y < mesh_height ? get_mesh_cell(x, y)->model
                                                                                    : int16(NONE);
    };

    world.line_hits_model = [](const world_point3d *start, const world_point3d *end, angle elevation) {
        if (!mesh_cells)
            return false;
        bool first = false, last = false;
        line_hits_model(start, end, elevation, &first, &last);
        return first || last;
    };
    world.walk_cells_along_line = [](const world_point2d *start, const world_point2d *end, cell_walk_procedure visit,
                                     void *data) { return mesh_cells && walk_mesh_cells_along_line(start, end, visit, data); };

    // The world's placement makes the armies: palette entries resolve their units,
    // markers make monsters.
    marker_type_hooks &markers = get_marker_type_hooks();
    markers.unit_palette = resolve_unit_marker;
    markers.new_unit = new_monster;
    // Projectile markers lay objects at rest about the map (kegs, quivers).
    markers.projectile_palette = resolve_projectile_marker_palette;
    markers.new_projectile = place_projectile_marker;
    markers.delete_projectile = delete_object;

    world_hook_procedures &definitions = get_world_hooks();
    definitions.get_object_definition = [](tag t) { return get_definition(get_object_definitions(), t); };
    definitions.get_projectile_definition = [](tag t) { return get_definition(get_projectile_definitions(), t); };
    definitions.get_projectile_group_definition = [](tag t) {
        return get_definition(get_projectile_group_definitions(), t);
    };

    // Area damage walks the simulation's objects and hands each hit to its owner.
    definitions.cell_first_object = get_cell_first_object;
    definitions.get_damage_target = [](int16 object, damage_target *target) {
        const object_data *o = get_object_data(object);
        if (!o)
            return false;
        target->identifier = o->identifier;
        target->flags = o->flags;
        target->position = o->position;
        target->kind = o->kind;
        target->owner = o->owner;
        const monster_data *m = o->kind == _object_is_monster_body ? get_monster_data(o->owner) : nullptr;
        target->owner_identifier = m ? m->identifier : uint16(0);
        target->next_in_cell = o->next_in_cell;
        return true;
    };
    definitions.damage_monster = [](const damage_definition *definition, damage_context *context, int16 monster) {
        damage_monster(definition, context, monster);
    };
    definitions.damage_projectile_object = damage_projectile_object;
    // A model effect's projectile, loosed at its point with no source and no target.
    definitions.launch_projectile = [](int16 definition, const world_point3d *point) {
        projectile_request request = {};
        request.definition = definition;
        request.position = *point;
        request.damage_scale = 256;
        request.source_monster = request.source_projectile = request.source_object = request.target_monster = NONE;
        new_projectile(&request);
    };
    // A mesh being written counts the teams in use and relinks the objects.
    mesh_hooks &mesh = get_mesh_hooks();
    mesh.count_teams_in_use = [] { return int32(get_team_array()->count); };
    mesh.rebuild_object_cell_lists = rebuild_object_cell_lists;
}

} // namespace vask
