// The simulation's records in the canonical state form, for the program's state trace.
// Each record's fields are listed in their declaration order; a size check beside each
// list fails the build when a record grows, so that a new field is not left out.
#include "simulation/simulation_state.h"

#include "cseries/data.h"
#include "graphics/shapes.h"
#include "simulation/ambient_life.h"
#include "simulation/attack_ai.h"
#include "simulation/flags.h"
#include "simulation/formations.h"
#include "simulation/monster_definitions.h"
#include "simulation/game_statistics.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/path.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/simulation_hooks.h"
#include "simulation/spatial_groups.h"
#include "simulation/unit_definitions.h"
#include "tag_files/definitions.h"

namespace vask {

namespace {

using encoder = state_encoder;

// Shorthand that passes a value on to encode_state_field. Taking it by reference keeps an array an
// array: the four colour components, for example, arrive with their length in the type and not as
// a bare pointer.
template <typename T> void field(encoder *e, const char *name, const T &value) { encode_state_field(e, name, value); }

// The size covers the whole record, including the fields the list leaves out on purpose. A change
// that keeps it at 152 bytes, such as two fields trading places, still passes, so the order of the
// list has to be kept by hand.
static_assert(sizeof(monster_data) == 152, "a new monster field must enter encode_monster");
// Writes one monster as one element. The caller tests for an empty slot, so m must not be null
// here. The order of the calls is the order of the output: moving a line changes the trace even
// though the monster itself is the same.
void encode_monster(encoder *e, int16 index, const monster_data *m)
{
    // The slot index goes in as well because the caller passes over slots without a monster: with
    // slots 0 and 2 in use, the elements carry 0 and 2, not 0 and 1.
    begin_state_element(e, "monster", index);
    field(e, "identifier", m->identifier);
    field(e, "battles_survived", m->battles_survived);
    field(e, "name_index", m->name_index);
    field(e, "flags", m->flags);
    // The definition and the unit refer to entries of tables, so the table is handed over together
    // with the reference, where plain values go through field.
    encode_state_definition(e, "definition", get_monster_definitions(), m->definition);
    encode_state_definition(e, "unit", get_unit_definitions(), m->unit);
    field(e, "blocked_directions", m->blocked_directions);
    field(e, "steering_countdown", m->steering_countdown);
    field(e, "impassable_terrain", m->impassable_terrain);
    field(e, "team", m->team);
    field(e, "player", m->player);
    field(e, "action", m->action);
    field(e, "action_parameter", m->action_parameter);
    field(e, "ammunition", m->ammunition);
    // interface_changes: what the status panel has still to redraw, cleared by the
    // interface (drawing state).
    field(e, "facing", m->facing);
    field(e, "attack_repeats", m->attack_repeats);
    field(e, "path", m->path);
    field(e, "goal_distance", m->goal_distance);
    // This count does not bound the loop over the points below. The loop writes the whole
    // path_points array, so points left in slots past the count are part of the output too.
    field(e, "path_point_count", m->path_point_count);
    field(e, "path_point_index", m->path_point_index);
    for (const world_point2d &point : m->path_points)
        field(e, "path_points", point);
    field(e, "goal", m->goal);
    field(e, "order_flags", m->order_flags);
    field(e, "final_facing", m->final_facing);
    field(e, "target", m->target);
    field(e, "action_timer", m->action_timer);
    field(e, "attack_state0", m->attack_state0);
    field(e, "aiming_angle", m->aiming_angle);
    field(e, "attack_state2", m->attack_state2);
    field(e, "carried_object", m->carried_object);
    field(e, "target_location", m->target_location);
    field(e, "target_location_z", m->target_location_z);
    field(e, "name", m->name);
    field(e, "path_value", m->path_value);
    field(e, "pick_up_object", m->pick_up_object);
    field(e, "pick_up_identifier", m->pick_up_identifier);
    field(e, "experience", m->experience);
    field(e, "last_attacker", m->last_attacker);
    field(e, "issuer", m->issuer);
    // The index of the monster's object, which the spatial groups follow to read its position,
    // velocity and facing. Just the index is written, since encode_object_state writes the object
    // itself.
    field(e, "body", m->body);
    field(e, "artifact", m->artifact);
    field(e, "ambient_life", m->ambient_life);
    field(e, "energy", m->energy);
    field(e, "speed", m->speed);
    field(e, "move_group", m->move_group);
    field(e, "formation_slot", m->formation_slot);
    field(e, "formation", m->formation);
    field(e, "formation_facing", m->formation_facing);
    field(e, "confusion_timer", m->confusion_timer);
    field(e, "effect_group", m->effect_group);
}

static_assert(sizeof(object_data) == 72, "a new object field must enter encode_object");
// Writes one object as one element. The last field compares the head of the cell's list with this
// index. Shifting a coordinate right by 9 drops the place within a cell of 512 units, so a
// position of x 1300, y 600 asks for cell 2, 1. Position and cell lists therefore have to agree
// when this runs, as they do between moves.
void encode_object(encoder *e, int16 index, const object_data *o)
{
    begin_state_element(e, "object", index);
    field(e, "identifier", o->identifier);
    field(e, "scale", o->scale);
    field(e, "flags", o->flags);
    field(e, "position", o->position);
    field(e, "velocity", o->velocity);
    field(e, "height_above_ground", o->height_above_ground);
    field(e, "facing", o->facing);
    field(e, "orientation", o->orientation);
    field(e, "radius", o->radius);
    field(e, "bottom", o->bottom);
    field(e, "top", o->top);
    field(e, "owner", o->owner);
    field(e, "kind", o->kind);
    encode_state_definition(e, "collection", get_collection_definitions(), o->collection);
    field(e, "sequence", o->sequence);
    field(e, "color_variant", o->color_variant);
    field(e, "frame", o->frame);
    field(e, "frame_tick", o->frame_tick);
    field(e, "ticks_per_frame", o->ticks_per_frame);
    field(e, "fixed_view", o->fixed_view);
    field(e, "camera_priority", o->camera_priority);
    field(e, "transfer_mode", o->transfer_mode);
    field(e, "transfer_phase", o->transfer_phase);
    field(e, "transfer_period", o->transfer_period);
    // The index of the following object in the same cell, or NONE at the end of the chain.
    // Together with the first_in_cell field this fixes the order in which a cell's objects are
    // visited, which decides the member order of the spatial groups.
    field(e, "next_in_cell", o->next_in_cell);
    field(e, "carried_object", o->carried_object);
    field(e, "ignored_object", o->ignored_object);
    // render_bytes: the renderer's and the model animations' drawing state.
    encode_state_definition(e, "definition", get_object_definitions(), o->definition);
    field(e, "charges", o->charges);
    field(e, "vitality", o->vitality);
    field(e, "maximum_vitality", o->maximum_vitality);
    field(e, "kept_height", o->kept_height);
    field(e, "hold_flags", o->hold_flags);
    // The cell lists: each object's link is above; which one heads its cell's list
    // completes them (cheaper than reading every cell of a large map every tick).
    field(e, "first_in_cell", get_cell_first_object(o->position.x >> 9, o->position.y >> 9) == index);
}

static_assert(sizeof(projectile_data) == 60, "a new projectile field must enter encode_projectile");
// Writes one projectile as one element. Its references to an object, monsters and a unit are
// written as stored and are not followed, so a reference that has gone stale shows up as the value
// it still holds.
void encode_projectile(encoder *e, int16 index, const projectile_data *p)
{
    begin_state_element(e, "projectile", index);
    field(e, "salt", p->salt);
    field(e, "flags", p->flags);
    encode_state_definition(e, "definition", get_projectile_definitions(), p->definition);
    field(e, "object", p->object);
    field(e, "target_monster", p->target_monster);
    field(e, "source_unit", p->source_unit);
    field(e, "source_monster", p->source_monster);
    field(e, "damage_scale", p->damage_scale);
    field(e, "trail_counter", p->trail_counter);
    field(e, "trails_made", p->trails_made);
    field(e, "lifetime", p->lifetime);
    field(e, "trail_chance", p->trail_chance);
    field(e, "put_out_chance", p->put_out_chance);
    field(e, "delay", p->delay);
    field(e, "horizontal_speed", p->horizontal_speed);
    field(e, "decal_y", p->decal_y);
    field(e, "lightning", p->lightning);
    field(e, "target_point", p->target_point);
    field(e, "group_after_delay", p->group_after_delay);
    field(e, "closest_approach", p->closest_approach);
}

// Writes a colour as one field under the caller's name, so that encode_player can use it for both
// the first and the second colour.
void encode_color(encoder *e, const char *name, const player_color &c)
{
    // The components are copied into an array in a fixed order, so the output follows this line
    // and not the layout of player_color.
    const uint16 components[4] = {c.red, c.green, c.blue, c.flags};
    field(e, name, components);
}

// The appearance is part of this record, so its growth is caught by this check as well; its fields
// are listed one by one in encode_player.
static_assert(sizeof(player_data) == 108, "a new player field must enter encode_player");
void encode_player(encoder *e, int16 index, const player_data *p)
{
    begin_state_element(e, "player", index);
    field(e, "salt", p->salt);
    field(e, "flags", p->flags);
    field(e, "team", p->team);
    field(e, "initial_team", p->initial_team);
    field(e, "computer", p->computer);
    field(e, "identifier", p->identifier);
    field(e, "reserved", p->reserved);
    // The appearance is taken apart here instead of being passed to field whole, which lets the
    // two colours go through encode_color.
    field(e, "icon", p->appearance.icon);
    field(e, "second_icon", p->appearance.second_icon);
    field(e, "name", p->appearance.name);
    field(e, "team_name", p->appearance.team_name);
    encode_color(e, "color", p->appearance.color);
    encode_color(e, "second_color", p->appearance.second_color);
    field(e, "status", p->status);
}

static_assert(sizeof(team_data) == 44, "a new team field must enter encode_team");
// Writes one team as one element. The holding times and flag counts are stored results, written as
// they stand and not worked out again from the flags, so a team total that disagrees with the
// flags remains visible in the trace.
void encode_team(encoder *e, int16 index, const team_data *t)
{
    begin_state_element(e, "team", index);
    field(e, "salt", t->salt);
    field(e, "flags", t->flags);
    field(e, "reserved", t->reserved);
    field(e, "flag_holding_time", t->flag_holding_time);
    field(e, "flag_change_time", t->flag_change_time);
    field(e, "flags_maximum_time", t->flags_maximum_time);
    field(e, "flag_owners_taken", t->flag_owners_taken);
    field(e, "flag_owner_count", t->flag_owner_count);
    field(e, "flags_held", t->flags_held);
    field(e, "most_flags_held", t->most_flags_held);
    field(e, "member_count", t->member_count);
    field(e, "initial_member_count", t->initial_member_count);
    field(e, "score", t->score);
    field(e, "last_score_time", t->last_score_time);
    field(e, "captain", t->captain);
}

static_assert(sizeof(flag_data) == 28, "a new flag field must enter encode_flag");
void encode_flag(encoder *e, int16 index, const flag_data *f)
{
    begin_state_element(e, "flag", index);
    field(e, "salt", f->salt);
    field(e, "kind", f->kind);
    field(e, "flags", f->flags);
    field(e, "object", f->object);
    // Refers to the same table as a projectile's own definition, so it is written in the same way
    // as in encode_projectile.
    encode_state_definition(e, "projectile_definition", get_projectile_definitions(), f->projectile_definition);
    field(e, "holder", f->holder);
    field(e, "last_holder", f->last_holder);
    field(e, "starting_team", f->starting_team);
    field(e, "owner", f->owner);
    field(e, "marker", f->marker);
    field(e, "ticks_held", f->ticks_held);
}

// Writes what the flags have in common, as an element without an index. No size check stands
// beside this list, so a field added to flag_globals has to be added here by hand.
void encode_flag_globals(encoder *e, const flag_globals *g)
{
    begin_state_element(e, "flag globals");
    field(e, "neutral_count", g->neutral_count);
    field(e, "owner_team_count", g->owner_team_count);
    field(e, "owner_team_mask", g->owner_team_mask);
    // The colour variants are shading sets of this process's tables: drawing alone.
    for (const goal_line &goal : g->goals) {
        // The goals share the names goal.flags and goal.ends and have no index of their own; they
        // are told apart by their order in the array.
        field(e, "goal.flags", goal.flags);
        // The two end points become one field of four numbers, x before y and the first end before
        // the second.
        const int32 ends[4] = {goal.x0, goal.y0, goal.x1, goal.y1};
        field(e, "goal.ends", ends);
    }
}

// Writes the fields of a ranking but opens no element. The caller must call begin_state_element
// first, which is how the same list serves players and teams.
void encode_ranking(encoder *e, const ranking_entry &r)
{
    field(e, "index", r.index);
    field(e, "rank", r.rank);
    field(e, "units_lost", r.units_lost);
    field(e, "value_lost", r.value_lost);
    field(e, "units_present", r.units_present);
    field(e, "value_present", r.value_present);
    field(e, "kills", r.kills);
    field(e, "damage_score", r.damage_score);
    field(e, "score", r.score);
}

// Writes a sample row by row, with the caller's name repeated for the rows. It serves both the
// timed samples and the running totals, and like encode_ranking it leaves the opening of the
// element to the caller.
void encode_score_sample(encoder *e, const char *name, const score_sample &s)
{
    for (const auto &row : s.rows)
        field(e, name, row);
}

// The scores, kills and damage of the game so far. Left out: the string-list indices
// at its end, which name texts (definitions), and the results carried from earlier
// games of a campaign, which only the statistics screens read and which a film does
// not hold (its replay starts without them).
void encode_statistics(encoder *e, const game_statistics *s)
{
    // The fields from here to the totals belong to this element. A new field about the game as a
    // whole has to go above the loop over the units, because that loop opens elements of its own.
    begin_state_element(e, "statistics");
    field(e, "results_handled", s->results_handled);
    field(e, "sample_period", s->sample_period);
    field(e, "sample_ticks", s->sample_ticks);
    // Also bounds the sample loop below: a value of 3 writes slots 0 to 2. The second test in that
    // loop stops at the end of the array when the number has run past score_sample_count.
    field(e, "sample_number", s->sample_number);
    field(e, "score_countdown", s->score_countdown);
    field(e, "score_update_count", s->score_update_count);
    field(e, "marked_monsters_seen", s->marked_monsters_seen);
    field(e, "final_pass", s->final_pass);
    // The samples taken so far; the later slots hold an earlier game's until they are
    // taken again.
    for (int16 k = 0; k < s->sample_number && k < score_sample_count; ++k)
        encode_score_sample(e, "samples", s->samples[k]);
    encode_score_sample(e, "totals", s->totals);
    // The tables of units, players and teams are written at full length, entries not in use
    // included, so the number of elements stays the same from tick to tick.
    for (int16 i = 0; i < statistics_unit_entries; ++i) {
        const unit_statistics &u = s->units[i];
        begin_state_element(e, "unit statistics", i);
        field(e, "units_gained", u.units_gained);
        field(e, "value_gained", u.value_gained);
        field(e, "units_present", u.units_present);
        field(e, "value_gained_and_damage_taken", u.value_gained_and_damage_taken);
        field(e, "kills", u.kills);
        field(e, "damage_dealt", u.damage_dealt);
    }
    for (int16 i = 0; i < statistics_players; ++i) {
        begin_state_element(e, "player ranking", i);
        encode_ranking(e, s->player_rankings[i]);
    }
    for (int16 i = 0; i < statistics_players; ++i) {
        begin_state_element(e, "team ranking", i);
        encode_ranking(e, s->team_rankings[i]);
    }
}

// Writes the groups and then the supergroups by following their lists through the shared buffer.
// Both lists come from the last rebuild, so between rebuilds this writes that stored result and
// not the monsters' present places. Before the first rebuild the lists are empty and nothing is
// written.
void encode_spatial_groups(encoder *e)
{
    // Counts the position in the list, which serves as the element's index; the offset cannot, as
    // it advances by the size of each group.
    int16 n = 0;
    for (int32 offset = first_spatial_group(); offset != NONE; ++n) {
        const spatial_group *g = spatial_group_at(offset);
        if (!g)
            break;
        begin_state_element(e, "spatial group", n);
        // An offset counts bytes from the start of the buffer, so unlike a pointer it does not
        // depend on where the buffer lies in memory. It also reflects the sizes of the groups
        // stored before this one.
        field(e, "offset", offset);
        field(e, "flags", g->flags);
        field(e, "team", g->team);
        encode_state_definition(e, "definition", get_monster_definitions(), g->definition);
        field(e, "centre", g->centre);
        field(e, "radius", g->radius);
        field(e, "facing", g->facing);
        field(e, "strength", g->strength);
        field(e, "reach", g->reach);
        field(e, "velocity", g->velocity);
        field(e, "committed_strength", g->committed_strength);
        field(e, "committed_ratio", g->committed_ratio);
        field(e, "member_count", g->member_count);
        field(e, "next", g->next);
        field(e, "attackers", g->attackers);
        field(e, "ai_word", g->ai_word);
        field(e, "supergroup", g->supergroup);
        // The record has a variable length: just the first member_count entries belong to this
        // group, and the bytes after them belong to the next record.
        for (int16 k = 0; k < g->member_count; ++k)
            field(e, "members", g->members[k]);
        offset = g->next;
    }
    // The supergroups are numbered from 0 again; the element name keeps them apart from the
    // groups.
    n = 0;
    for (int32 offset = first_spatial_supergroup(); offset != NONE; ++n) {
        const spatial_supergroup *s = spatial_supergroup_at(offset);
        if (!s)
            break;
        begin_state_element(e, "spatial supergroup", n);
        // The value that the joined groups hold in their supergroup field, so the two lists can be
        // matched in the trace.
        field(e, "offset", offset);
        field(e, "team", s->team);
        field(e, "first_monster", s->first_monster);
        field(e, "centre", s->centre);
        field(e, "radius", s->radius);
        field(e, "facing", s->facing);
        field(e, "strength", s->strength);
        field(e, "member_count", s->member_count);
        field(e, "reach", s->reach);
        field(e, "velocity", s->velocity);
        field(e, "next", s->next);
        offset = s->next;
    }
}

} // namespace

// Writes the monster array, its monsters, the active squads and the ambient-life pool, in that
// order. Without monster data it returns at once, and the squads and the pool are left out as
// well.
void encode_monster_state(state_encoder *e)
{
    data_array *monsters = get_monster_array();
    if (!monsters->data)
        return;
    encode_state_data_array(e, monsters);
    // Slots from high_water on are not visited, and a slot below it for which get_monster_data
    // returns null is skipped.
    for (int16 i = 0; i < monsters->high_water; ++i)
        if (const monster_data *m = get_monster_data(i))
            encode_monster(e, i, m);
    for (int16 i = 0; i < maximum_active_squads; ++i)
        if (const active_squad *squad = get_active_squad(i)) {
            begin_state_element(e, "active squad", i);
            field(e, "identifier", squad->identifier);
            field(e, "value", squad->value);
            // The squad's monsters are not held in the record but fetched into this local array.
            // The returned count bounds the loop, so entries that were not filled in are not read.
            int16 members[squad_pool_size];
            const int16 count = get_active_squad_monsters(i, members, squad_pool_size);
            for (int16 k = 0; k < count; ++k)
                field(e, "members", members[k]);
        }
    // The pool is represented by one number, its free bytes. That shows a difference in how much
    // is allocated, though not in what the blocks contain.
    begin_state_element(e, "ambient life");
    field(e, "free_bytes", ambient_life_free_bytes());
}

// Writes the object array's own state before its objects, as the other array writers here do. An
// array without data writes nothing.
void encode_object_state(state_encoder *e)
{
    data_array *objects = get_object_array();
    if (!objects->data)
        return;
    encode_state_data_array(e, objects);
    for (int16 i = 0; i < objects->high_water; ++i)
        if (const object_data *o = get_object_data(i))
            encode_object(e, i, o);
}

void encode_projectile_state(state_encoder *e)
{
    data_array *projectiles = get_projectile_array();
    if (!projectiles->data)
        return;
    encode_state_data_array(e, projectiles);
    for (int16 i = 0; i < projectiles->high_water; ++i)
        if (const projectile_data *p = get_projectile_data(i))
            encode_projectile(e, i, p);
}

static_assert(sizeof(path_data) == 16, "a new path field must enter encode_path_state");
// Writes the paths in place, without a helper, since the record has just four fields to list.
void encode_path_state(state_encoder *e)
{
    data_array *paths = get_path_array();
    if (!paths->data)
        return;
    encode_state_data_array(e, paths);
    for (int16 i = 0; i < paths->high_water; ++i)
        if (const path_data *p = get_path_data(i)) {
            begin_state_element(e, "path", i);
            field(e, "salt", p->salt);
            field(e, "flags", p->flags);
            field(e, "waypoint", p->waypoint);
            field(e, "monster", p->monster);
        }
}

// Tests each array separately, so a missing player array does not keep the teams from being
// written. The teams in play and the alliances depend on no array and are written in every case.
void encode_player_and_team_state(state_encoder *e)
{
    data_array *players = get_player_array(), *teams = get_team_array();
    if (players->data) {
        encode_state_data_array(e, players);
        for (int16 i = 0; i < players->high_water; ++i)
            if (const player_data *p = get_player_data(i))
                encode_player(e, i, p);
    }
    if (teams->data) {
        encode_state_data_array(e, teams);
        for (int16 i = 0; i < teams->high_water; ++i)
            if (const team_data *t = get_team_data(i))
                encode_team(e, i, t);
    }
    begin_state_element(e, "teams in play");
    field(e, "teams_in_play", teams_in_play);
    // Writes the full square of the matrix, one element per row. Row 2, column 0 holds the answer
    // for teams 2 and 0, and row 0, column 2 holds it asked the other way round, so a one-sided
    // alliance would show.
    for (int16 a = 0; a < maximum_alliance_teams; ++a) {
        uint8 allied[maximum_alliance_teams];
        // Turns the answer into exactly 0 or 1 and fills the whole row before it is written as one
        // field.
        for (int16 b = 0; b < maximum_alliance_teams; ++b)
            allied[b] = teams_are_allied(a, b) ? 1 : 0;
        begin_state_element(e, "alliances", a);
        field(e, "allied", allied);
    }
    // The flag globals are written just when the flag array has data; the statistics after them do
    // not depend on it.
    data_array *flags = get_flag_array();
    if (flags->data) {
        encode_state_data_array(e, flags);
        for (int16 i = 0; i < flags->high_water; ++i)
            if (const flag_data *f = get_flag_data(i))
                encode_flag(e, i, f);
        if (const flag_globals *g = get_flag_globals())
            encode_flag_globals(e, g);
    }
    if (const game_statistics *s = get_game_statistics())
        encode_statistics(e, s);
}

// Calls the three writers in a fixed order. Swapping them would reorder the output and make traces
// differ although the simulation agrees.
void encode_simulation_globals(state_encoder *e)
{
    encode_formation_state(e);
    encode_attack_ai_state(e);
    encode_spatial_groups(e);
}

} // namespace vask
