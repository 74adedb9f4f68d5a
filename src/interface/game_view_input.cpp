// The game view's pointer: each input action moves the mouse state machine (idle,
// pressed for a movement, facing drag, pressed for a box, box drag, press consumed)
// and the command modes. Presses resolve through up to two pick passes at the
// pointer; the orders they end in are game_view_orders.cpp's.
#include "interface/game_view_input.h"

#include "input/keyboard_configurations.h"
#include "interface/game_view_orders.h"
#include "interface/screen_text.h"
#include "interface/selection.h"
#include "render/observer.h"
#include "render/overhead_map.h"
#include "render/picking.h"
#include "render/render.h"
#include "render/render_objects.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/formations.h"
#include "simulation/monster_attacks.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/unit_definitions.h"
#include "tag_files/string_definitions.h"
#include "world/mesh.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vask {

namespace {

// These masks are what each pass hands to the point pick. Pass 1 drops the bits 0xC of pass 0, and
// in attack mode 0x100 as well.
constexpr uint32 pass0_kinds = 0x1AC;
constexpr uint32 pass1_kinds = 0x1A0;
constexpr uint32 pass1_attack_kinds = 0xA0;
// The distance is inclusive and taken on each axis alone, while the time is exclusive: after a
// press at time 100 a second click counts at 109 but not at 110.
constexpr int16 double_click_distance = 7;
constexpr uint32 double_click_ticks = 10;

bool held(const input_action *action, int16 function) { return test_input_action_bit(action, function); }

selection_globals &g() { return *get_selection_globals(); }

// A foreign group holds a unit that is only being looked at, so code that issues orders must ask
// this and not just test the count.
bool selection_usable()
{
    const selection_group *s = get_selection();
    return s->count > 0 && !(s->flags & _group_foreign);
}

// The larger of the two axis distances, so a move of (7, 5) counts as 7 and a limit describes a
// square around the press.
int32 chebyshev(int32 dx, int32 dy) { return std::max(std::abs(dx), std::abs(dy)); }

// One pass of a press: the overhead map's order point stands for every hit.
struct press_pass {
    // Null when the pointer is not giving a point on the overhead map; the pick in the selection
    // globals then supplies the hits.
    const world_point2d *map_point;

    void start(const input_action *action, uint32 kinds)
    {
        initialize_point_pick(&g().pick, action->pointer_x, action->pointer_y, kinds);
    }

    // With a map point each call answers the landscape, so pass 0 ends at its first hit and pass 1
    // takes its ground branch. The hit is written into the shared pick because the drag and
    // release code read it later.
    uint32 next()
    {
        if (map_point) {
            g().pick.hit_kind = _pick_landscape;
            g().pick.landscape_point = *map_point;
            return _pick_landscape;
        }
        return find_next_pick_hit(&g().pick);
    }
};

bool is_unit_body(int16 object)
{
    // The owner is looked up as well as the kind, so a body whose monster no longer resolves does
    // not count, and callers may use the owner without another null test.
    const object_data *o = get_object_data(object);
    return o && o->kind == 2 && get_monster_data(o->owner);
}

// Whether every selected unit can pick up the object.
bool selection_can_pick_up(int16 object)
{
    const object_data *o = get_object_data(object);
    const selection_group &sel = g().selection;
    if (!o || sel.count == 0)
        return false;
    // One refusal is enough to answer false, which makes the press fall through to whatever lies
    // behind the object instead of sending part of the group.
    for (int16 i = 0; i < sel.count; ++i)
        if (monster_can_pick_up_object(sel.monsters[i], object, int16(o->identifier)) == 0)
            return false;
    return true;
}

// What a selected unit answers about its special ability: -1 cannot now, 0 used
// without a target, 1 needs a target.
int16 special_ability_answer(int16 monster)
{
    // The call needs somewhere to put its text list; only the answer is used here.
    int16 text_list;
    return monster_can_use_special_ability(monster, &text_list);
}

// Pass 0 on a unit body. Answers true when the press is decided (the mouse state is
// set), false when it goes on to pass 1 (a near miss on an own unit).
bool press_on_unit(const input_action *action, int16 m, bool near_miss, int16 *state)
{
    selection_globals &s = g();
    const monster_data *monster = get_monster_data(m);
    const monster_definition *d = get_monster_definition(monster->definition);
    const game_data_record &game = *get_game_data();
    // A unit of class 5 is not own even when its team matches, so the tests below treat it apart
    // from the player's units.
    const bool own = d->monster_class != 5 && monster->team == local_team_index;
    // A forced press attacks even where the relation bit 0x2 would otherwise prevent it. Option
    // with shift forces it on units that are not own, scoring kinds 11 and 12 do so for marked or
    // prize units, and a panicked unit or definition flag 0x80000 does so regardless of owner.
    bool forced = (monster->order_flags & _order_panicked) ||
                  (held(action, _function_option_modifier) && held(action, _function_shift_modifier) && !own) ||
                  (game.scoring_kind == 11 && (monster->order_flags & _order_marked) && !own) ||
                  (game.scoring_kind == 12 && (monster->order_flags & _order_prize) && !own) ||
                  (d->flags & 0x80000);
    if (!forced && s.command_mode == _mode_special_ability &&
        (own || (difficulty_at_least(3) && teams_are_allied(local_team_index, monster->team)))) {
        selection_group &sel = s.selection;
        bool any_marked = false;
        // Only units with a marked attack may use the ability on an own or allied unit, so the
        // others leave the selection first. The loop runs from the end so that a removal does not
        // shift members still to be visited. If none qualifies the selection ends up empty and the
        // press goes on as an ordinary one.
        for (int16 i = sel.count - 1; i >= 0; --i) {
            if (monster_has_marked_attack(sel.monsters[i]))
                any_marked = true;
            else
                change_group_member(&sel, sel.monsters[i], _group_remove);
        }
        forced = any_marked;
    }
    // Class 5 units swallow the press unless it is forced, so it does not reach the ground behind
    // them.
    if (d->monster_class == 5 && !forced) {
        *state = _mouse_press_consumed;
        return true;
    }
    const uint16 r = monster_relation_to_local_player(m);
    const selection_group &sel = s.selection;
    // Bit 0x2 of the relation bars an attack unless forced. Bit 0x1, tested further down, marks
    // units this player may select and command.
    if (selection_usable() && (!(r & 0x2) || forced)) {
        const bool special = s.command_mode == _mode_special_ability;
        attack_monster(sel.count, sel.monsters, m, special ? 2 : 0, attack_spreads_by_enemy_team(action));
        if (!(d->flags & 0x80000))
            play_order_response(sel.monsters, sel.count, _response_attack);
        // A plain attack is remembered with a copy of its group, since the selection may change
        // before the second click of a double click repeats it. Click kind 0 means an attack, 1 a
        // chosen unit.
        if (!special) {
            s.last_attack_target = m;
            s.last_attack_group = sel;
            s.last_click_kind = 0;
        }
        set_selection_command_mode(_mode_none);
        start_order_blink();
        *state = _mouse_press_consumed;
        return true;
    }
    // A unit the player cannot command is shown alone as a foreign group, which selection_usable
    // refuses for orders. The next press drops it again.
    if ((sel.count == 0 || (r & 0x2) || (sel.flags & _group_foreign)) && !(r & 0x1)) {
        clear_selection();
        change_group_member(&s.selection, m, _group_add);
        s.selection.flags |= _group_foreign;
        *state = _mouse_press_consumed;
        return true;
    }
    if (held(action, _function_shift_modifier)) {
        if (r & 0x1) {
            // Read before the toggle, so the unit answers only when it joins the group and stays
            // silent when it leaves.
            const bool was_selected = find_in_selection(m) != NONE;
            change_group_member(&s.selection, m, _group_toggle);
            if (!was_selected)
                play_order_response(&m, 1, _response_selection);
        }
        s.last_chosen_unit = m;
        s.last_click_kind = 1;
        *state = _mouse_press_consumed;
        return true;
    }
    if (sel.count == 0 || (r & 0x1)) {
        // A near miss may be meant for the ground beside the unit. The unit is only noted and the
        // search goes on; if the button comes up without a drag, selection_finish_drag selects it,
        // otherwise the drag acts on the ground.
        if (near_miss) {
            s.pending_single_selection = m;
            return false;
        }
        // A unit outside the selection is selected at once. One already in it keeps the whole
        // group for a possible facing drag, and becomes the single selection only on a release
        // without one.
        if (find_in_selection(m) == NONE)
            select_single_monster(m);
        else
            s.pending_single_selection = m;
        s.last_chosen_unit = m;
        s.last_click_kind = 1;
        s.still_counter = NONE;
        *state = _mouse_pressed_for_movement;
        return true;
    }
    // A non-empty selection and a unit the player cannot command: nothing changes.
    *state = _mouse_press_consumed;
    return true;
}

// Decides a press that pass 0 left open and answers the new mouse state. It may send an order
// itself, in which case the state is consumed and the release does nothing more. The pick is
// started afresh, so hits already passed over in pass 0 can come up again.
int16 press_pass1(const input_action *action, press_pass &pass)
{
    selection_globals &s = g();
    const int16 mode = s.command_mode;
    pass.start(action, mode == _mode_attack ? pass1_attack_kinds : pass1_kinds);
    for (;;) {
        const uint32 kind = pass.next();
        if (kind == _pick_landscape) {
            // Shift, or having nobody to order, turns a press on the ground into the start of a
            // selection box.
            if (held(action, _function_shift_modifier) || !selection_usable())
                return _mouse_pressed_for_box;
            if (mode == _mode_attack || mode == _mode_special_ability) {
                send_ground_attack(&s.pick.landscape_point, mode == _mode_special_ability);
                return _mouse_press_consumed;
            }
            // NONE keeps the stillness count switched off until the pointer has made its first
            // quick move in selection_drag.
            s.still_counter = NONE;
            return _mouse_pressed_for_movement;
        }
        // A model takes a press only as the target of an attack or special ability, without shift
        // or command held; any other press on it begins a box.
        if (kind == _pick_model) {
            if (held(action, _function_shift_modifier) || held(action, _function_command_modifier) ||
                !selection_usable() || (mode != _mode_attack && mode != _mode_special_ability))
                return _mouse_pressed_for_box;
            send_model_attack(&s.pick.model_point, mode == _mode_special_ability);
            return _mouse_press_consumed;
        }
        if (kind == _pick_object) {
            // Pass 0 has already judged unit bodies. In attack mode pass 0 does not run, so here a
            // unit is passed over and the press reaches the ground or model behind it.
            if (is_unit_body(s.pick.object))
                continue;
            const object_data *o = get_object_data(s.pick.object);
            if (!o)
                continue;
            if (mode == _mode_none && selection_usable() && selection_can_pick_up(s.pick.object)) {
                send_pick_up_order(s.pick.object, int16(o->identifier));
                return _mouse_press_consumed;
            }
            // With nobody to order, an object with flag 0x400 stops the press, so no box can start
            // on it.
            if (!selection_usable() && (o->flags & 0x400)) {
                clear_selection();
                return _mouse_press_consumed;
            }
            continue;
        }
        // Nothing under the pointer, or a kind not handled above, deselects everything.
        clear_selection();
        return _mouse_press_consumed;
    }
}

// Gives the number keys the meaning of the current command mode. NONE stands for no number key,
// and the give and alliance calls receive that case too, so they must accept it.
void number_keys(const input_action *action)
{
    selection_globals &s = g();
    const int16 n = get_input_action_value(action, _function_number_keys, 4);
    switch (s.command_mode) {
    case _mode_give_units:
        give_selection_to_teammate_number(n);
        break;
    case _mode_alliance:
        // Key values count from 0 and team numbers from 1, so value 2 asks for team 3.
        ally_with_team_number(int16(n + 1));
        break;
    case _mode_numbered_groups:
        if (n != NONE)
            s.typed_group = n;
        // Holding a number with units selected stores the group on the sixteenth pass, when the
        // count passes 15. Letting go earlier recalls the group instead. With an empty selection
        // there is nothing to store, so the key recalls at once.
        if (n != NONE && s.selection.count > 0) {
            if (++s.group_hold_counter > 15) {
                store_numbered_group(s.typed_group);
                // Leaving the mode ends the count, so a key still held does not store the group
                // again on each pass.
                set_selection_command_mode(_mode_none);
            }
        } else if (s.typed_group != NONE) {
            recall_numbered_group(s.typed_group);
        }
        break;
    default:
        if (n != NONE && formation_has_layout(n))
            set_selection_formation(n);
        break;
    }
}

// Acts on a text entry that has ended. A finished text is sent according to the mode, an empty or
// cancelled one sends nothing, and each of these leaves the mode. The mode must be reset last
// because it decides where the text goes.
void finished_text()
{
    selection_globals &s = g();
    char text[100];
    const int16 state = get_chat_entry(text, sizeof(text));
    if (state == _text_entry_finished) {
        const selection_group &sel = s.selection;
        if (s.command_mode == _mode_rename && selection_usable() && text[0]) {
            const uint8 payload[2] = {0, 0};
            send_rename_command(-1, payload, sel.count, sel.monsters, text);
        } else if ((s.command_mode == _mode_team_chat || s.command_mode == _mode_chat_to_all) && text[0]) {
            send_chat_command(s.command_mode == _mode_team_chat ? 1 : 0, text);
        }
    }
    if (state == _text_entry_finished || state == _text_entry_cancelled)
        set_selection_command_mode(_mode_none);
}

} // namespace

// Runs once for each input action. Countdowns, pruning and hover come first; then chat may take
// the key, and otherwise the camera moves and exactly one of deselect, double click, button held
// or button released is handled. Text entry and the stored previous action come last, also when
// chat took the key.
int32 handle_game_view_input(input_action *action)
{
    selection_globals *globals = get_selection_globals();
    // Without selection globals or with an inactive mouse only the camera responds, and the
    // previous action is left as it was.
    if (!globals || globals->mouse_state == _mouse_inactive) {
        update_observer(action);
        return 0;
    }
    selection_globals &s = *globals;
    // When the order blink runs out, the selected mark is set again on the bodies of all selected
    // units that still exist.
    if (s.order_blink_countdown && --s.order_blink_countdown == 0)
        for (int16 i = 0; i < s.selection.count; ++i)
            if (const monster_data *m = get_monster_data(s.selection.monsters[i]))
                if (object_data *body = get_object_data(m->body))
                    body->flags |= _body_selected_mark;
    // Done before any input is judged, so units that have become invisible do not receive this
    // pass's orders.
    prune_invisible_from_group(&s.selection);
    update_hover_highlight(action);
    if (!chat_entry_key(action)) {
        update_observer(action);
        // Deselecting during a box drag puts back the selection the box began with; the toggle
        // merge into an emptied group works as a copy. The consumed state then ignores the button
        // until it is released.
        if (held(action, 10)) {
            clear_selection();
            if (s.mouse_state == _mouse_box_drag)
                merge_group(&s.selection, &s.box_base, _group_toggle);
            s.mouse_state = _mouse_press_consumed;
        } else if (held(action, _function_primary_double_click) &&
                   chebyshev(action->pointer_x - s.last_press.pointer_x, action->pointer_y - s.last_press.pointer_y) <=
                       double_click_distance &&
                   action->time < s.last_press.time + double_click_ticks) {
            // The second click repeats the remembered attack with mode 1 in place of 0, or widens
            // the choice of one unit to similar units nearby.
            if (s.last_click_kind == 0 && s.last_attack_group.count > 0)
                attack_monster(s.last_attack_group.count, s.last_attack_group.monsters, s.last_attack_target, 1, false);
            else if (s.last_click_kind == 1)
                select_similar_nearby(s.last_chosen_unit, held(action, _function_command_modifier) ||
                                                              held(action, _function_shift_modifier));
            s.mouse_state = _mouse_press_consumed;
            // Forgetting the click kind keeps a third quick click from repeating the action.
            s.last_click_kind = NONE;
        } else {
            // From idle only a fresh press counts; in any other state the button merely has to
            // stay down. A button that was already down therefore cannot start a new press.
            const bool idle = s.mouse_state == _mouse_idle;
            const bool first = held(action, idle ? _function_primary_button_pressed : _function_primary_button);
            const bool second = held(action, idle ? _function_secondary_button_pressed : _function_secondary_button);
            const input_definition *keys = get_input_definition();
            if (held(action, _function_secondary_button_pressed) && keys && (keys->flags & 0x4))
                clear_selection();
            if (first || second) {
                // Refreshed on each pass with a button down but not on the release, so
                // selection_finish_drag sees the value of the last held pass.
                s.alternate_press = held(action, _function_option_modifier) || held(action, _function_secondary_button);
                if (!mouse_cancels_command_mode(action)) {
                    if (s.mouse_state == _mouse_idle)
                        selection_mouse_pressed(action);
                    else if (s.mouse_state >= _mouse_pressed_for_movement && s.mouse_state <= _mouse_box_drag)
                        selection_drag(action);
                }
            } else {
                // The drag must be finished before the state goes idle, because
                // selection_finish_drag chooses its action by that state.
                if (s.mouse_state >= _mouse_pressed_for_movement && s.mouse_state <= _mouse_box_drag)
                    selection_finish_drag();
                s.mouse_state = _mouse_idle;
                const bool mode_key = (s.command_mode == _mode_numbered_groups && held(action, 15)) ||
                                      (s.command_mode == _mode_attack && held(action, 19));
                // While its key is held, the mode's countdown is renewed. After the key goes up
                // the mode lasts eight more passes, comparing 7 down to 0, and ends on the ninth,
                // which finds -1. That leaves time to type a number or click a target.
                if (mode_key) {
                    s.mode_hold_countdown = 7;
                } else if (s.command_mode == _mode_numbered_groups || s.command_mode == _mode_attack) {
                    if (s.mode_hold_countdown-- < 0)
                        set_selection_command_mode(_mode_none);
                }
                if (held(action, 44) || s.command_mode == _mode_numbered_groups)
                    number_keys(action);
                else if (s.command_mode != _mode_numbered_groups)
                    handle_selection_keys(action);
            }
        }
    }
    if (s.target_highlight_countdown && --s.target_highlight_countdown == 0)
        set_target_highlight(false);
    // Runs even when chat took this action, since that may be the key that ended the text.
    finished_text();
    // Stored last: selection_drag measures pointer speed against the pass before, and
    // get_facing_drag takes its end point from here.
    s.previous_action = *action;
    return 0;
}

// A press in one of these modes closes the mode and does nothing else. The consumed state is
// needed because the next pass, with the button still down, finds no mode to cancel and would
// otherwise treat it as a press or drag. Other modes, such as attack, use the press themselves.
bool mouse_cancels_command_mode(const input_action *)
{
    selection_globals &s = g();
    switch (s.command_mode) {
    case _mode_numbered_groups:
    case _mode_rename:
    case _mode_team_chat:
    case _mode_chat_to_all:
    case _mode_give_units:
    case _mode_alliance:
        s.mouse_state = _mouse_press_consumed;
        set_selection_command_mode(_mode_none);
        return true;
    default:
        return false;
    }
}

// Resolves a new press: pass 0 looks for units, pass 1 for ground, models and other objects. The
// pick and the copied action stay in the globals, where the drag and the release depend on them.
void selection_mouse_pressed(const input_action *action)
{
    selection_globals &s = g();
    if (s.selection.flags & _group_foreign)
        clear_selection();
    // Cleared so that a unit noted by an earlier press cannot be selected when this one is
    // released.
    s.pending_single_selection = NONE;
    set_target_highlight(false);
    press_pass pass{get_overhead_map_drawing()};
    s.press_from_overhead_map = pass.map_point != nullptr;
    int16 state = NONE;
    // Attack mode skips the unit pass, so a press there goes straight to pass 1.
    if (s.command_mode != _mode_attack) {
        pass.start(action, pass0_kinds);
        for (;;) {
            const uint32 kind = pass.next();
            if (kind != _pick_object)
                break;
            // Objects that are not units are left for pass 1; the search continues in case a unit
            // lies behind one.
            if (!is_unit_body(s.pick.object))
                continue;
            const int16 m = get_object_data(s.pick.object)->owner;
            if (press_on_unit(action, m, s.pick.near_miss != 0, &state))
                break;
        }
    }
    // NONE means that no unit settled the press: none was hit, there were only near misses, or
    // attack mode skipped the pass.
    if (state == NONE)
        state = press_pass1(action, pass);
    s.mouse_state = state;
    // Kept whole because the modifiers held at the press, not those at the release, decide queued
    // movement and removal by box.
    s.last_press = *action;
}

// Advances a held press. Both pressed states wait for the pointer to move far enough, then become
// a facing drag or a box drag, and a press on open ground can still change from facing to box
// while it is held.
void selection_drag(const input_action *action)
{
    selection_globals &s = g();
    const int32 dx = action->pointer_x - s.last_press.pointer_x;
    const int32 dy = action->pointer_y - s.last_press.pointer_y;
    const bool on_unit = s.pick.hit_kind == _pick_object;
    if ((s.mouse_state == _mouse_pressed_for_movement || s.mouse_state == _mouse_facing_drag) && !s.alternate_press &&
        !on_unit) {
        const int32 d = integer_square_root(uint32(dx * dx + dy * dy));
        const int32 mx = action->pointer_x - s.previous_action.pointer_x;
        const int32 my = action->pointer_y - s.previous_action.pointer_y;
        // More than 4 pixels in one pass is a quick move and restarts the count, so (4, 0) is slow
        // but (3, 3), with 18 over 16, is quick. Slow passes count only after a quick one.
        if (mx * mx + my * my > 16)
            s.still_counter = 0;
        else if (s.still_counter != NONE)
            ++s.still_counter;
        // The press becomes a box after 15 ticks, beyond 250 pixels, or on the second slow pass
        // after a quick move. A quick flick that is released promptly therefore gives a facing.
        // The threshold test below may start the box in this same pass.
        if (action->time - s.last_press.time > 15 || d > 250 || s.still_counter > 1)
            s.mouse_state = _mouse_pressed_for_box;
    }
    if (s.mouse_state == _mouse_pressed_for_movement || s.mouse_state == _mouse_pressed_for_box) {
        // Presses on a unit or with the alternate button cannot turn into a box above, so a
        // smaller movement is enough to begin their drag.
        const int32 threshold = s.alternate_press || on_unit ? 4 : 8;
        if (chebyshev(dx, dy) >= threshold) {
            if (s.mouse_state == _mouse_pressed_for_movement) {
                s.mouse_state = _mouse_facing_drag;
            } else {
                // Shift keeps the existing selection as the base of the box; without it the box
                // starts from nothing.
                if (!held(action, _function_shift_modifier))
                    clear_selection();
                s.box_base = s.selection;
                s.mouse_state = _mouse_box_drag;
            }
        }
    }
    if (s.mouse_state == _mouse_box_drag) {
        // The selection is rebuilt from the base on each pass, so units the rectangle no longer
        // covers fall out again.
        clear_selection();
        merge_group(&s.selection, &s.box_base, _group_toggle);
        // Ordered so that any drag direction works: from (200, 150) to (120, 90) gives left 120,
        // right 200, top 90 and bottom 150.
        s.drag_left = int16(std::min<int32>(s.last_press.pointer_x, action->pointer_x));
        s.drag_right = int16(std::max<int32>(s.last_press.pointer_x, action->pointer_x));
        s.drag_top = int16(std::min<int32>(s.last_press.pointer_y, action->pointer_y));
        s.drag_bottom = int16(std::max<int32>(s.last_press.pointer_y, action->pointer_y));
        const bool removing = held(&s.last_press, _function_command_modifier);
        pick_request pick;
        initialize_rectangle_pick(&pick, s.drag_top, s.drag_left, s.drag_bottom, s.drag_right, _pick_object);
        while (find_next_pick_hit(&pick)) {
            const object_data *o = get_object_data(pick.object);
            if (!o || o->kind != 2 || !get_monster_data(o->owner))
                continue;
            // Only units this player may command can enter or leave through the box.
            if (monster_relation_to_local_player(o->owner) & 0x1)
                change_group_member(&s.selection, o->owner, removing ? _group_remove : _group_add);
        }
    }
}

// Ends a press by its state: a noted unit becomes the selection, a box keeps what it gathered, and
// the rest becomes a movement or facing order for a usable selection. A press on a model sends
// nothing.
void selection_finish_drag()
{
    selection_globals &s = g();
    bool has_facing = false;
    angle facing = 0;
    if (s.mouse_state == _mouse_facing_drag) {
        int16 kind;
        world_point3d start, end;
        // When no end point can be found the order still goes out, just without a facing.
        if (get_facing_drag(&kind, &start, &end)) {
            facing = direction_angle2d(end.x - start.x, end.y - start.y);
            has_facing = true;
        }
    }
    // Comes before the orders, so a click on or close beside an own unit selects it and does not
    // send the group there. A facing drag skips this and orders the group.
    if ((s.mouse_state == _mouse_pressed_for_movement || s.mouse_state == _mouse_pressed_for_box) &&
        s.pending_single_selection != NONE && !s.alternate_press) {
        const int16 m = s.pending_single_selection;
        select_single_monster(m);
        s.last_click_kind = 1;
        s.last_chosen_unit = m;
        return;
    }
    // The last drag pass already built the box's selection. A press waiting for a box that never
    // moved far enough does go on, so a slow click on the ground still orders a movement.
    if (s.mouse_state == _mouse_box_drag || !selection_usable())
        return;
    if (s.pick.hit_kind == _pick_landscape)
        send_movement_order(&s.pick.landscape_point, has_facing, facing,
                            held(&s.last_press, _function_shift_modifier));
    else if (s.pick.hit_kind == _pick_object)
        send_facing_or_pending_path(has_facing, facing);
}

// Gives the line from the pressed point to the pointer, with kind 0 for a start on the ground and
// 1 for one on an object. It answers false outside a facing drag, for presses on the overhead map,
// and when either end cannot be found; start and kind may already be written by then.
bool get_facing_drag(int16 *kind, world_point3d *start, world_point3d *end)
{
    const selection_globals *globals = get_selection_globals();
    if (!globals || globals->mouse_state != _mouse_facing_drag || globals->press_from_overhead_map)
        return false;
    const selection_globals &s = *globals;
    if (s.pick.hit_kind == _pick_landscape) {
        int32 z = get_mesh_height_at_point(&s.pick.landscape_point, _height_surface);
        if (z == -4096)
            z = 0;
        *start = {s.pick.landscape_point.x, s.pick.landscape_point.y, z};
        *kind = 0;
    } else if (s.pick.hit_kind == _pick_object) {
        const object_data *o = get_object_data(s.pick.object);
        if (!o)
            return false;
        *start = o->position;
        *kind = 1;
    } else {
        return false;
    }
    // On the release pass this is still the pointer of the last held pass, because the new action
    // is stored only at the end of the handler.
    int16 x = s.previous_action.pointer_x, y = s.previous_action.pointer_y;
    if (const view_data *view = get_last_render_view()) {
        x = std::clamp<int16>(x, 0, view->width);
        y = std::clamp<int16>(y, 0, view->height);
    }
    // A separate pick, since the shared one still holds the press target that the order is about
    // to use.
    pick_request pick;
    initialize_point_pick(&pick, x, y, _pick_landscape | _pick_model);
    const uint32 hit = find_next_pick_hit(&pick);
    // The end takes the start's height, so the line is level and only x and y give the direction.
    if (hit == _pick_landscape)
        *end = {pick.landscape_point.x, pick.landscape_point.y, start->z};
    else if (hit == _pick_model)
        *end = {pick.model_point.x, pick.model_point.y, start->z};
    else
        return false;
    return true;
}

// Enters a command mode, or leaves one with _mode_none. A refusal returns before the mode is
// written, so the old mode stays, although the waypoints and the screen item queue have already
// been reset. Some modes act at once and return without being entered.
void set_selection_command_mode(int16 mode)
{
    selection_globals *globals = get_selection_globals();
    if (!globals)
        return;
    selection_globals &s = *globals;
    s.waypoint_count = 0;
    reset_screen_item_queue(1);
    const game_data_record &game = *get_game_data();
    bool applies;
    switch (mode) {
    case _mode_none:
    case _mode_numbered_groups: applies = true; break;
    case _mode_team_chat:
    case _mode_chat_to_all: applies = game.game_type == _game_type_network; break;
    case _mode_alliance: applies = game.game_type == _game_type_network && !(game.options & 0x80); break;
    default: applies = selection_usable(); break;
    }
    // In a playback only leaving a mode is allowed.
    if (game.game_type == _game_type_playback && mode != _mode_none)
        applies = false;
    if (!applies)
        return;
    const char *line1 = nullptr, *line2 = nullptr;
    if (mode != _mode_none) {
        // Each mode owns two neighbouring strings of the hint list: mode 3 uses 6 and 7.
        line1 = get_string_from_list(s.hint_list, int16(2 * mode));
        line2 = get_string_from_list(s.hint_list, int16(2 * mode + 1));
        if (mode == _mode_formation)
            line2 = get_formation_name(s.current_formation);
    }
    int16 recipients = NONE;
    switch (mode) {
    case _mode_numbered_groups:
        s.typed_group = NONE;
        s.group_hold_counter = 0;
        break;
    case _mode_special_ability: {
        int16 without = 0, with = 0;
        for (int16 i = 0; i < s.selection.count; ++i) {
            const int16 answer = special_ability_answer(s.selection.monsters[i]);
            without += answer == 0;
            with += answer == 1;
        }
        // Answers 0, 0, -1 send the order at once, since no target is needed. Answers 1, -1 enter
        // the mode to wait for a target. A mix such as 0, 1, or only -1, changes nothing.
        if (without && !with) {
            send_general_order(_general_order_special_ability);
            return;
        }
        if (!with || without)
            return;
        break;
    }
    case _mode_give_units: {
        bool all_own = true;
        for (int16 i = 0; i < s.selection.count && all_own; ++i)
            all_own = (monster_relation_to_local_player(s.selection.monsters[i]) & 0x4) != 0;
        // If any selected unit lacks relation bit 0x4, the selection is given to the local player
        // instead, and no recipient has to be chosen.
        if (!all_own) {
            give_selection_to_player(int16(local_player_index));
            return;
        }
        const int16 players = local_team_player_count();
        if (players <= 1)
            return;
        // With two players on the team there is just one possible recipient, so NONE is passed and
        // no number is asked for.
        if (players == 2) {
            give_selection_to_player(NONE);
            return;
        }
        recipients = 0;
        break;
    }
    case _mode_alliance: {
        if (!(game.options & 0x2000) || local_team_index == NONE || !local_player_is_team_captain())
            return;
        int16 teams = 0;
        // Counts teams in use that are not eliminated and still have members; with two or fewer
        // there is nobody to ally with against another.
        for (int16 t = 0; t < maximum_teams; ++t) {
            const team_data *team = team_in_use(t) ? get_team_data(t) : nullptr;
            teams += team && !(team->flags & _team_eliminated) && team->member_count > 0;
        }
        if (teams <= 2)
            return;
        recipients = 1;
        break;
    }
    default:
        break;
    }
    if (mode == _mode_rename)
        begin_chat_entry("", 17);
    else if (mode == _mode_team_chat || mode == _mode_chat_to_all) {
        // Switching between team chat and chat to all keeps the text typed so far, as the entry is
        // not begun again.
        if (s.command_mode != _mode_team_chat && s.command_mode != _mode_chat_to_all)
            begin_chat_entry("", 49);
    } else
        end_chat_entry();
    set_status_lines(line1, line2);
    set_chat_recipient_mode(recipients);
    // Written last because the test above needs the previous mode to tell a switch between chats
    // from a new entry.
    s.command_mode = mode;
}

void enter_rename_mode() { set_selection_command_mode(_mode_rename); }

} // namespace vask
