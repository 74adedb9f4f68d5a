// General, attack and player orders. Every monster order converts its identifiers (the
// decoding did), filters the monsters that obey, traces itself and applies the order;
// the player commands check their player, teams and counts before anything changes,
// since they arrive from films and the network.
#include "simulation/general_orders.h"

#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/formations.h"
#include "simulation/monster_actions.h"
#include "simulation/monster_initializers.h"
#include "simulation/monsters.h"
#include "simulation/movement_orders.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/scoring.h"
#include "simulation/simulation_hooks.h"
#include "simulation/target_choice.h"
#include "simulation/unit_definitions.h"

#include <cstring>

namespace vask {

namespace {

// Carries out decoded commands in two groups. Monster orders go through obeying_monsters, which
// fills a local list with the monsters that obey, and then change each monster on it. The attack
// and pick-up orders do not move anything themselves: they rewrite the monster's flags, target and
// path count, and leave the rest to the code that reads them. Player commands work on teams,
// ownership, alliances and formations, or pass chat, drawings and selections to the simulation
// hooks.
const char *const general_order_names[number_of_general_orders] = {
    "stop", "scatter", "retreat", "special ability", "stand ground", "taunt", "celebrate"};

constexpr int16 team_message_sound = 22;
constexpr int16 message_to_all_sound = 21;
constexpr uint16 _chat_team_only = 0x1;
constexpr int16 maximum_selection_groups = 16;

// The command's monsters that obey, traced under the order's name; their count.
int16 obeying_monsters(int16 issuer, const decoded_command *command, const char *name, int16 *monsters)
{
    // Limits the copy to what fits; the caller's list must have room for maximum_command_monsters
    // entries.
    const int16 count = pin(command->monster_count, int16(0), maximum_command_monsters);
    // The filter works on this copy, so the command keeps its list as it was decoded.
    std::memcpy(monsters, command->monsters, sizeof(int16) * size_t(count));
    const int16 kept = filter_commandable_monsters(command, count, monsters, issuer);
    trace_monster_command(command, monsters, kept, name);
    return kept;
}

// Gives false and leaves the point untouched when the monster or its body is missing;
// distribute_attack_targets relies on that for its default.
bool body_point(int16 monster, world_point2d *point)
{
    const monster_data *m = get_monster_data(monster);
    const object_data *body = m ? get_object_data(m->body) : nullptr;
    if (!body)
        return false;
    *point = {body->position.x, body->position.y};
    return true;
}

int64 squared_distance(const world_point2d &a, const world_point2d &b)
{
    // Widened before subtracting: a difference of 100000 squares to 10,000,000,000, which 32 bits
    // cannot hold. Squares are enough for comparing distances, so no root is taken.
    const int64 dx = int64(a.x) - b.x, dy = int64(a.y) - b.y;
    return dx * dx + dy * dy;
}

bool has_target_or_location(const monster_data *m)
{
    return m->flags & (_monster_has_target | _monster_target_is_location);
}

// What an attack order clears even when the target stays the same. _monster_retaliating and
// _monster_target_near are not in it, so they outlast a repeated order.
const uint32 order_cleared_flags = _monster_target_is_location | _monster_no_arrival_test |
                                   _monster_walking_to_pick_up | _monster_hold_on_target |
                                   _monster_target_out_of_reach | _monster_attack_flag_200000 | _monster_stop_order |
                                   _monster_special_order | _monster_stand_ground;

} // namespace

// Stop and special ability are set or cleared on every call, so an order for one takes back the
// other. All the monsters found also get _monster_fall_idle, whichever order it was.
void set_monster_order_flags(int16 count, const int16 *monsters, bool stop, bool stand_ground, bool special_ability)
{
    for (int16 i = 0; i < count; ++i) {
        monster_data *m = get_monster_data(monsters[i]);
        const monster_definition *d = m ? get_monster_definition(m->definition) : nullptr;
        if (!m)
            continue;
        m->flags |= _monster_fall_idle;
        if (stop)
            m->flags |= _monster_stop_order;
        else
            m->flags &= ~uint32(_monster_stop_order);
        // Only class 0 may stand its ground; others keep what they had.
        if (d && d->monster_class == 0) {
            if (stand_ground)
                m->flags |= _monster_stand_ground;
            else
                m->flags &= ~uint32(_monster_stand_ground);
        }
        if (special_ability)
            m->flags |= _monster_special_order;
        else
            m->flags &= ~uint32(_monster_special_order);
    }
}

void order_monsters_to_taunt(int16 count, const int16 *monsters)
{
    for (int16 i = 0; i < count; ++i)
        order_monster_taunt(monsters[i]);
}

void order_monsters_to_celebrate(int16 count, const int16 *monsters)
{
    for (int16 i = 0; i < count; ++i)
        order_monster_celebrate(monsters[i]);
}

void handle_general_order_command(int16 issuer, const decoded_command *command)
{
    const int16 subtype = command->subtype;
    int16 monsters[maximum_command_monsters];
    // The subtype indexes the name table, so the table must keep the order of the subtypes. A
    // subtype out of range is still filtered and traced, under the general name, and then changes
    // nothing.
    const char *name = subtype >= 0 && subtype < number_of_general_orders ? general_order_names[subtype] : "general order";
    const int16 count = obeying_monsters(issuer, command, name, monsters);
    switch (subtype) {
    case _order_stop: set_monster_order_flags(count, monsters, true, false, false); break;
    case _order_special_ability: set_monster_order_flags(count, monsters, false, false, true); break;
    case _order_stand_ground: set_monster_order_flags(count, monsters, false, true, false); break;
    case _order_scatter: scatter_monsters(count, monsters); break;
    case _order_retreat: order_monsters_to_retreat(count, monsters); break;
    case _order_taunt: order_monsters_to_taunt(count, monsters); break;
    case _order_celebrate: order_monsters_to_celebrate(count, monsters); break;
    default: break;
    }
}

// Gives one monster a target, or takes its target away when there is none to attack. Both group
// functions below end here for each attacker.
void order_monster_to_attack(int16 index, uint16 attack_flags, int16 target)
{
    monster_data *m = get_monster_data(index);
    object_data *body = m ? get_object_data(m->body) : nullptr;
    // A monster with _order_action_flag_8000 ignores the order entirely.
    if (!m || (m->order_flags & _order_action_flag_8000))
        return;
    // Spares a monster only if it has a target and is retaliating; one of the two flags alone does
    // not protect it.
    if ((attack_flags & _attack_order_spare_retaliating) &&
        (m->flags & (_monster_has_target | _monster_retaliating)) == (_monster_has_target | _monster_retaliating))
        return;
    if (body)
        body->flags &= ~uint32(_object_bumping);
    m->order_flags &= uint16(~(_order_attack_location_kept | _order_run));
    // With no target, or one that no longer exists, the order turns into a cancel: target, path
    // and order flags go, and the flags of a running attack further down are not set.
    if (target == NONE || !get_monster_data(target)) {
        m->flags &= ~uint32(_monster_has_target | order_cleared_flags);
        m->path_point_count = 0;
        m->target = NONE;
        return;
    }
    // Repeating the order for the same target does not ask for a new plan and keeps the
    // retaliating and near flags. A new target clears those too and sets _monster_replan.
    if ((m->flags & _monster_has_target) && m->target == target) {
        m->flags &= ~order_cleared_flags;
    } else {
        m->flags &= ~uint32(_monster_target_is_location | _monster_no_arrival_test | _monster_target_near |
                            _monster_walking_to_pick_up | _monster_attack_flag_10000 | _monster_hold_on_target |
                            _monster_target_out_of_reach | _monster_attack_flag_200000 | _monster_stop_order |
                            _monster_special_order | _monster_retaliating | _monster_stand_ground);
        m->flags |= _monster_replan | _monster_order_cleared;
    }
    m->flags |= _monster_pursuing | _monster_order_in_progress | _monster_engaged | _monster_has_target;
    // Has to follow the clearing above, which removes this flag in both branches.
    if (attack_flags & _attack_order_option)
        m->flags |= _monster_attack_flag_200000;
    if (attack_flags & _attack_order_special_ability)
        m->flags |= _monster_special_order;
    else
        m->flags &= ~uint32(_monster_special_order);
    // The old path is dropped even when the target is unchanged.
    m->path_point_count = 0;
    m->target = target;
}

// Sends the whole group at one target, the nearest to the group's centre, not to each attacker. On
// equal distances the earlier target in the list wins.
void order_group_to_attack_nearest_target(int16 count, const int16 *attackers, int16 target_count,
                                          const int16 *targets, uint16 flags)
{
    world_point2d centre;
    get_monster_group_center(count, attackers, &centre);
    int16 chosen = NONE;
    int64 best = 0;
    for (int16 t = 0; t < target_count; ++t) {
        world_point2d p;
        // Targets without a body are passed over, so chosen can only be one that had a position.
        if (!body_point(targets[t], &p))
            continue;
        // The offsets are compared signed, as the order always has: targets far to the
        // west or south of the centre still qualify.
        if (int64(p.x) - centre.x >= focus_reach || int64(p.y) - centre.y >= focus_reach)
            continue;
        const int64 d = squared_distance(p, centre);
        if (chosen == NONE || d < best) {
            chosen = targets[t];
            best = d;
        }
    }
    for (int16 i = 0; i < count; ++i) {
        const monster_data *m = get_monster_data(attackers[i]);
        if (!m || ((flags & _attack_order_only_idle) && has_target_or_location(m)))
            continue;
        // If no target was in reach, chosen is still NONE and the order cancels the attackers'
        // present targets.
        order_monster_to_attack(attackers[i], flags, chosen);
    }
}

// Spreads the attackers over the targets in rounds. In a round each target, farthest first, takes
// the nearest attacker still free, so distant targets are not left with whoever remains.
void distribute_attack_targets(int16 count, const int16 *attackers, int16 target_count, const int16 *targets,
                               uint16 flags)
{
    // The local arrays below have maximum_command_monsters entries, so both counts are limited
    // before use.
    count = pin(count, int16(0), maximum_command_monsters);
    target_count = pin(target_count, int16(0), maximum_command_monsters);
    if (count == 0 || target_count == 0)
        return;
    world_point2d centre;
    get_monster_group_center(count, attackers, &centre);
    // 1. The targets farthest from the attackers first (a stable order on ties).
    int16 order[maximum_command_monsters];
    int64 distance[maximum_command_monsters];
    for (int16 t = 0; t < target_count; ++t) {
        // Starting from the centre gives a target without a body distance 0, which sorts it to the
        // end.
        world_point2d p = centre;
        body_point(targets[t], &p);
        const int64 d = squared_distance(p, centre);
        int16 k = t;
        // Insertion sort, descending. The strict comparison stops at an equal distance, which
        // keeps ties in list order: distances 4, 9, 4 become 9, first 4, second 4.
        while (k > 0 && distance[k - 1] < d) {
            order[k] = order[k - 1];
            distance[k] = distance[k - 1];
            --k;
        }
        order[k] = targets[t];
        distance[k] = d;
    }
    // 2.
    bool used[maximum_command_monsters] = {};
    int16 free_count = 0;
    for (int16 i = 0; i < count; ++i) {
        const monster_data *m = get_monster_data(attackers[i]);
        used[i] = !m || ((flags & _attack_order_only_idle) && has_target_or_location(m));
        if (!used[i])
            ++free_count;
    }
    // 3. Nearest targets last, so that a short list of attackers takes the nearest.
    while (free_count > 0) {
        // With fewer free attackers than targets the round starts later in the list. For 3
        // attackers and 5 targets it starts at 2 and serves the three nearest. For 5 attackers and
        // 2 targets there are two full rounds, then a last one starting at 1, so the nearest
        // target gets three attackers and the other two.
        const int16 start = free_count < target_count ? int16(target_count - free_count) : int16(0);
        for (int16 t = start; t < target_count && free_count > 0; ++t) {
            world_point2d p;
            if (!body_point(order[t], &p))
                continue;
            int16 nearest = NONE;
            int64 best = 0;
            for (int16 i = 0; i < count; ++i) {
                world_point2d a;
                if (used[i] || !body_point(attackers[i], &a))
                    continue;
                const int64 d = squared_distance(a, p);
                if (nearest == NONE || d < best) {
                    nearest = i;
                    best = d;
                }
            }
            // Attackers are still counted as free but none has a body, so setting the count to
            // zero ends both loops.
            if (nearest == NONE) {
                free_count = 0;
                break;
            }
            order_monster_to_attack(attackers[nearest], flags, order[t]);
            // Marking and counting go together; a used attacker is not offered again in later
            // rounds.
            used[nearest] = true;
            --free_count;
        }
    }
}

void handle_attack_command(int16 issuer, const decoded_command *command)
{
    int16 attackers[maximum_command_monsters];
    const int16 count = obeying_monsters(issuer, command, "attack", attackers);
    const int16 target_count = pin(command->target_count, int16(0), maximum_command_monsters);
    if (count == 0 || target_count == 0)
        return;
    // Focus puts all attackers on one target; otherwise they are shared out. Both get the
    // command's flags, which order_monster_to_attack tests again for each monster.
    if (command->flags & _attack_order_focus)
        order_group_to_attack_nearest_target(count, attackers, target_count, command->targets, command->flags);
    else
        distribute_attack_targets(count, attackers, target_count, command->targets, command->flags);
}

// Aims a monster at a point on the ground. The target field is not reset; clearing
// _monster_has_target is what ends an attack on a monster.
void order_monster_to_attack_location(int16 index, const world_point3d *point, uint16 flags)
{
    monster_data *m = get_monster_data(index);
    object_data *body = m ? get_object_data(m->body) : nullptr;
    if (!m || (m->order_flags & _order_action_flag_8000))
        return;
    const bool special = flags & _attack_location_special_ability;
    const bool over_models = flags & _attack_location_over_models;
    // An order the monster is already carrying out is dropped, so repeated clicks on one spot do
    // not throw away its path. The point must match in x and y and both options must be the same;
    // height is not compared, so a change in z alone is ignored.
    if ((m->flags & (_monster_pursuing | _monster_target_is_location)) ==
            (_monster_pursuing | _monster_target_is_location) &&
        m->target_location.x == point->x && m->target_location.y == point->y &&
        bool(m->flags & _monster_special_order) == special &&
        bool(m->order_flags & _order_attack_location_kept) == over_models)
        return;
    m->target_location = {point->x, point->y};
    // The height is kept in 16 bits, unlike x and y.
    m->target_location_z = int16(point->z);
    if (body)
        body->flags &= ~uint32(_object_bumping);
    m->flags &= ~uint32(_monster_has_target | _monster_no_arrival_test | _monster_walking_to_pick_up |
                        _monster_attack_flag_10000 | _monster_hold_on_target | _monster_target_out_of_reach |
                        _monster_attack_flag_200000 | _monster_stop_order | _monster_special_order |
                        _monster_stand_ground);
    m->flags |= _monster_pursuing | _monster_order_in_progress | _monster_engaged | _monster_target_is_location |
                _monster_replan | _monster_order_cleared;
    // The mask above cleared the special order, so it is set again only if this order asks for it.
    if (special)
        m->flags |= _monster_special_order;
    if (over_models)
        m->order_flags |= _order_attack_location_kept;
    else
        m->order_flags &= uint16(~_order_attack_location_kept);
    m->order_flags &= uint16(~_order_run);
    m->path_point_count = 0;
}

void handle_attack_location_command(int16 issuer, const decoded_command *command)
{
    int16 monsters[maximum_command_monsters];
    // All the monsters get the same point; no formation is applied here.
    const int16 count = obeying_monsters(issuer, command, "attack location", monsters);
    for (int16 i = 0; i < count; ++i)
        order_monster_to_attack_location(monsters[i], &command->point, command->flags);
}

// Sends a monster to an object and returns the answer of monster_can_pick_up_object. An answer of
// 0 means refused, or no such monster, and leaves the monster's present order running.
uint16 order_monster_to_pick_up(int16 index, int16 object, int16 identifier)
{
    monster_data *m = get_monster_data(index);
    const uint16 answer = m ? monster_can_pick_up_object(index, object, identifier) : 0;
    if (answer == 0)
        return 0;
    if (object_data *body = get_object_data(m->body))
        body->flags &= ~uint32(_object_bumping);
    // Ends an attack on a monster or on a location, so that walking to the object is the only goal
    // left.
    m->flags &= ~uint32(_monster_pursuing | _monster_engaged | _monster_has_target | _monster_target_is_location |
                        _monster_no_arrival_test | _monster_hold_on_target | _monster_target_out_of_reach |
                        _monster_attack_flag_200000 | _monster_stop_order | _monster_special_order |
                        _monster_stand_ground);
    m->flags |= _monster_order_in_progress | _monster_replan | _monster_walking_to_pick_up;
    m->path_point_count = 0;
    m->order_flags &= uint16(~(_order_attack_location_kept | _order_run));
    m->pick_up_object = object;
    m->pick_up_identifier = identifier;
    return answer;
}

void handle_pick_up_command(int16 issuer, const decoded_command *command)
{
    int16 monsters[maximum_command_monsters];
    const int16 count = obeying_monsters(issuer, command, "pick up", monsters);
    // Each monster is asked separately, so several may set out for the same object. The command
    // holds the object first and its identifier second.
    for (int16 i = 0; i < count; ++i)
        order_monster_to_pick_up(monsters[i], command->object[0], command->object[1]);
}

void rename_monster(int16 index, const char *name)
{
    monster_data *m = get_monster_data(index);
    if (!m)
        return;
    // Zeroing first removes the rest of a longer old name and supplies the terminator, since the
    // copy leaves it out. This needs the field to be longer than maximum_rename_length.
    std::memset(m->name, 0, sizeof m->name);
    // strnlen stops at the limit, so a text without a terminator is cut there.
    std::memcpy(m->name, name, strnlen(name, maximum_rename_length));
    m->interface_changes |= 0x01;
}

void handle_rename_command(int16 issuer, const decoded_command *command)
{
    int16 monsters[maximum_command_monsters];
    const int16 count = obeying_monsters(issuer, command, "rename", monsters);
    for (int16 i = 0; i < count; ++i)
        rename_monster(monsters[i], command->text);
}

// The command's subtype is the number of the player who receives the monsters.
void handle_detach_command(int16 issuer, const decoded_command *command)
{
    int16 monsters[maximum_command_monsters];
    const int16 count = obeying_monsters(issuer, command, "detach", monsters);
    // The new owner comes off the wire: a player not in the game takes nobody.
    if (!get_player_data(command->subtype))
        return;
    for (int16 i = 0; i < count; ++i)
        change_monster_owner(monsters[i], command->subtype, false);
}

// Hands a leaving player's monsters to a team-mate, or eliminates the team if nobody is left to
// take them.
void handle_player_left_command(int16, const decoded_command *command)
{
    const int16 p = command->player;
    player_data *player = p == NONE ? nullptr : get_player_data(p);
    if (!player || !team_in_use(player->team))
        return;
    team_data *team = get_team_data(player->team);
    int16 heir = team->captain;
    const bool was_captain = team->captain == p;
    // The captain inherits if he is still in the game and is not the one leaving. Otherwise the
    // lowest-numbered team-mate not marked absent does: if captain 2 leaves and 4 is absent, 6
    // takes over.
    if (was_captain || !get_player_data(heir)) {
        heir = NONE;
        const data_array *array = get_player_array();
        for (int16 i = 0; i < array->high_water && heir == NONE; ++i) {
            const player_data *other = get_player_data(i);
            if (other && i != p && other->team == player->team && !(other->flags & _player_absent))
                heir = i;
        }
    }
    // The monsters change hands before the player loses his team below.
    if (heir != NONE) {
        const data_array *monsters = get_monster_array();
        for (int16 i = 0; i < monsters->high_water; ++i) {
            const monster_data *m = get_monster_data(i);
            if (m && m->player == p)
                change_monster_owner(i, heir, false);
        }
        // The heir becomes captain only when the captain left. If another member leaves and the
        // captain is missing, the heir gets the monsters but not the post.
        if (was_captain)
            team->captain = heir;
        --team->member_count;
    } else {
        eliminate_team(player->team);
    }
    // Comes last, because the search for an heir and eliminate_team both need the team he is
    // leaving.
    player->team = NONE;
    player->flags |= _player_absent;
}

void handle_chat_command(int16, const decoded_command *command)
{
    const player_data *speaker = get_player_data(command->player);
    // Shown only where it is meant; the command still runs on every machine.
    if ((command->flags & _chat_team_only) && local_team_index != NONE && (!speaker || speaker->team != local_team_index))
        return;
    get_simulation_hooks().chat_message(command->player, command->flags, command->text);
    // During playback the message is shown without the sound.
    if (get_game_data()->game_type != _game_type_playback)
        get_simulation_hooks().queue_interface_sound((command->flags & _chat_team_only) ? team_message_sound
                                                                                        : message_to_all_sound);
}

void handle_trade_command(int16, const decoded_command *command)
{
    const player_data *player = get_player_data(command->player);
    // Only the team's captain may trade. The team is checked before its data is read for the
    // captain.
    if (!player || !team_in_use(player->team) || get_team_data(player->team)->captain != command->player)
        return;
    apply_unit_trade(player->team, command->entry_count, command->entries);
}

void handle_drawing_command(int16, const decoded_command *command)
{
    const player_data *player = get_player_data(command->player);
    // A player's own drawing is not added a second time, and other teams' drawings are hidden
    // unless this machine has no local team.
    if (!player || command->player == local_player_index ||
        (local_team_index != NONE && player->team != local_team_index))
        return;
    // The overhead map's drawing holds 200 points and drops the oldest first: a longer
    // list keeps its last 200.
    const int16 all = pin(command->entry_count, int16(0), maximum_drawing_points);
    const int16 count = min_of(all, maximum_map_drawing_points);
    // Skipping all - count entries passes on the end of the list: of 230 points with room for 200,
    // it starts at entry 30.
    get_simulation_hooks().add_map_drawing(command->player, command->flags, count,
                                           command->entries + (all - count));
}

void handle_alliance_command(int16, const decoded_command *command)
{
    const int16 a = command->teams[0], b = command->teams[1];
    // The teams come off the wire: both are checked before the matrix is read.
    if (!team_in_use(a) || !team_in_use(b))
        return;
    // The command is a toggle, not a setting: sent twice it restores the first state, so each
    // machine has to run it equally often.
    set_team_alliance(a, b, !teams_are_allied(a, b));
}

void handle_selection_command(int16, const decoded_command *command)
{
    // Selections are taken over only in playback, and only those of the player being viewed as
    // local. Groups run from 0 to 15.
    if (get_game_data()->game_type != _game_type_playback || command->player != local_player_index ||
        command->subtype < 0 || command->subtype >= maximum_selection_groups)
        return;
    get_simulation_hooks().set_selection_group(command->player, command->subtype,
                                               min_of(command->monster_count, maximum_selection_monsters),
                                               command->monsters);
}

void handle_formation_command(int16, const decoded_command *command)
{
    formation_definition record;
    // The record is used only when reading it succeeded, so a malformed formation leaves the
    // player's present one in place.
    if (get_player_data(command->player) && read_formation_record(command->formation, &record))
        set_player_formation(command->player, record);
}

} // namespace vask
