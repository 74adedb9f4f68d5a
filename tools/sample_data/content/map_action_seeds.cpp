// In a fuzz build, the map-action block target's seeds beyond the levels' scripts:
// every unit behaviour at work on the target's world (its units carry the
// identifiers 100 to 109 for team 0, 200 to 209 for team 1, and 300 to 302 for
// team 1's markers out of play), and the same script with state records of the
// right sizes holding counts, indices and states out of range, and others in range
// but naming nothing the world holds; and a level whose wildlife behaviours name
// wild units of other kinds (the world's chickens 400 and 401 and bird 402) and whose
// two chained knots (on the world's models 500 to 503) send units both ways.
#include "sample_data/content/writers.h"
#include "sample_data/encoders/cseries.h"
#include "sample_data/encoders/map_actions.h"

#include "map_actions/assassin_follow_procs.h"
#include "map_actions/harass_proc.h"
#include "map_actions/legion_proc.h"
#include "map_actions/meander_wander_procs.h"
#include "map_actions/melee_suicide_procs.h"
#include "map_actions/pursue_proc.h"
#include "map_actions/surround_lookout_procs.h"
#include "map_actions/wave_knots.h"

#include <cstring>

namespace sample_data {

using namespace vask;

namespace {

// Builds a run of consecutive identifiers starting at first, so identifiers(206, 4) gives 206,
// 207, 208 and 209. The run can leave the world's ranges without complaint, since nothing here
// checks it against the units that exist; a caller who wants team 1 must stay within 200 to 209 by
// choosing first and count together.
std::vector<int32> identifiers(int32 first, int32 count)
{
    std::vector<int32> v;
    // A count of zero or less leaves the loop unentered and returns an empty list.
    for (int32 i = 0; i < count; ++i)
        v.push_back(first + i);
    return v;
}

// Turns cell numbers into world units for the point parameters. The list is flat, x then y for
// each point, so cells({40, 40}) is the one point 20480, 20480, and cells({30, 20, 34, 24}) is two
// points. The pairing is only by position: leaving one number out would shift each coordinate
// after it into the wrong axis.
std::vector<int32> cells(std::initializer_list<int32> xy)
{
    std::vector<int32> v;
    // 512 world units make one cell, the same measure the level scripts use. Points meant to lie
    // at odd or extreme places, such as those of "shift" and "cells" below, are written as raw
    // world units and don't pass through here.
    for (int32 c : xy)
        v.push_back(c * 512);
    return v;
}

// A state record as the procedure stores it: a type-1 parameter of its bytes in stored order.
template <typename record>
script_parameter stored_state(const char (&name)[5], const record &r, const byte_swap_code *definition)
{
    // The record goes through its byte-swap definition instead of being copied from memory, so the
    // seed holds the stored byte order whatever the order of the building machine. The definition
    // has to be the one for the same record type: the template takes the type from r alone, and
    // nothing ties the two arguments together. The name must be a literal of exactly four
    // characters, because the array of five includes the closing null.
    std::vector<uint8_t> bytes;
    append_record(bytes, r, definition);
    // Script parameters hold int32 values, so each byte is widened to an element of its own, from
    // 0 to 255. A record of 20 bytes becomes a parameter of 20 elements, not five.
    return {four_cc(name), _parameter_string, std::vector<int32>(bytes.begin(), bytes.end())};
}

// Actions refer to one another by name, so a rename here has to be followed in each parameter that
// uses the name and in the table of damaged_records, which finds its actions the same way. Those
// without the initially active flag, such as "front", "left squad" and "strike", are named by
// active ones: "legion" names "front" and "rear", "platoon" names its squads and its two states,
// and "strike" serves as the follow-up of many. The subjects overlap on purpose of the seed's
// coverage: unit 203, for one, is a subject of "harass", "lead" and "surround" at once.
std::vector<script_action> every_behaviour()
{
    // Ordinary values stand beside extreme ones. "pad" names itself both as a wave and as its next
    // knot, and "platoon" lists itself as its ally, so references can run in a circle. "wander"
    // has a radius of -3, "shift" a destination of -900000, 900000, and "glide" the largest
    // duration an int32 holds. "heal" sets its threshold at 0x20000, four times the 32768 that
    // stands for half strength, so a unit at full strength is still below it. "deer" and "bird"
    // are given the ordinary team 0 units 106 and 107 instead of wild ones.
    return {
        {"harass", four_cc("girl"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(200, 4)},
          {four_cc("wayp"), _parameter_world_point2d, cells({40, 40})}}},
        {"pursue", four_cc("invi"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("invi"), _parameter_monster_identifier, {100}},
          {four_cc("subj"), _parameter_monster_identifier, identifiers(206, 2)},
          {four_cc("wayp"), _parameter_world_point2d, cells({30, 20, 34, 24})},
          {four_cc("visi"), _parameter_action_identifier, {}, {"strike"}}}},
        {"front", four_cc("grou"), 0, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(200, 3)}}},
        {"rear", four_cc("grou"), 0, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(203, 2)}}},
        {"legion", four_cc("legi"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("line"), _parameter_world_point2d, cells({50, 30, 38, 30})},
          {four_cc("coun"), _parameter_integer, {2}},
          {four_cc("grce"), _parameter_world_point2d, cells({38, 30, 40, 30})},
          {four_cc("grgd"), _parameter_integer, {-1, 0}},
          {four_cc("grun"), _parameter_action_identifier, {}, {"front", "rear"}},
          {four_cc("fall"), _parameter_action_identifier, {}, {"strike"}}}},
        {"lead", four_cc("lead"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(201, 3)},
          {four_cc("lead"), _parameter_monster_identifier, {200}},
          {four_cc("mira"), _parameter_world_distance, {256}},
          {four_cc("dera"), _parameter_world_distance, {1024}},
          {four_cc("mara"), _parameter_world_distance, {4096}},
          {four_cc("type"), _parameter_integer, {0}},
          {four_cc("wayp"), _parameter_world_point2d, cells({44, 40, 50, 50, 56, 56})},
          {four_cc("bect"), _parameter_integer, {3}},
          {four_cc("flee"), _parameter_action_identifier, {}, {"strike"}}}},
        {"filter", four_cc("geom"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(100, 10)},
          {four_cc("cent"), _parameter_world_point2d, cells({24, 31})},
          {four_cc("radi"), _parameter_world_distance, {2048}},
          {four_cc("resu"), _parameter_action_identifier, {}, {"strike"}},
          {four_cc("insi"), _parameter_field_name, {int32(four_cc("obje"))}},
          {four_cc("oulo"), _parameter_field_name, {int32(four_cc("wayp"))}}}},
        {"assassins", four_cc("assa"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(300, 3)}, {four_cc("dela"), _parameter_integer, {3}}}},
        {"follow", four_cc("foll"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(206, 4)},
          {four_cc("obje"), _parameter_monster_identifier, {200}},
          {four_cc("stop"), _parameter_flag, {}}}},
        {"strike", four_cc("atta"), 0, _deactivate_on_successful_execution, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(200, 10)}}},
        {"left squad", four_cc("squa"), 0, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(100, 5)},
          {four_cc("cent"), _parameter_world_point2d, cells({20, 30})},
          {four_cc("form"), _parameter_integer, {0}}}},
        {"right squad", four_cc("squa"), 0, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(105, 5)},
          {four_cc("cent"), _parameter_world_point2d, cells({24, 30})},
          {four_cc("faci"), _parameter_angle, {16384}},
          {four_cc("form"), _parameter_integer, {1}}}},
        {"platoon", four_cc("plat"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("init"), _parameter_action_identifier, {}, {"left squad", "right squad"}},
          {four_cc("stat"), _parameter_action_identifier, {}, {"guard the route", "scout ahead"}},
          {four_cc("cent"), _parameter_world_point2d, cells({22, 30})},
          {four_cc("faci"), _parameter_angle, {0}},
          {four_cc("alli"), _parameter_action_identifier, {}, {"platoon"}}}},
        {"guard the route", four_cc("plmo"), 0, _deactivate_never, 0,
         {{four_cc("wayp"), _parameter_world_point2d, cells({22, 30, 30, 30, 30, 40})},
          {four_cc("loop"), _parameter_flag, {}},
          {four_cc("ntrp"), _parameter_flag, {}},
          {four_cc("spac"), _parameter_world_distance, {0}},
          {four_cc("wayr"), _parameter_world_distance, {512, -300}},
          {four_cc("cong"), _parameter_flag, {}},
          {four_cc("radi"), _parameter_world_distance, {2048, 6144}}}},
        {"scout ahead", four_cc("plsc"), 0, _deactivate_never, 0,
         {{four_cc("wayp"), _parameter_world_point2d, cells({22, 30, 36, 30})},
          {four_cc("chrg"), _parameter_flag, {}},
          {four_cc("radi"), _parameter_world_distance, {0, 20480}}}},
        {"bring in", four_cc("ctrl"), _map_action_initially_active, _deactivate_on_trigger, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(300, 3)},
          {four_cc("heig"), _parameter_world_distance, {100, -100}},
          {four_cc("visi"), _parameter_flag, {}},
          {four_cc("zorp"), _parameter_flag, {}},
          {four_cc("rein"), _parameter_flag, {}},
          {four_cc("hefr"), _parameter_fixed, {0x7FFFFFFF, -65536}},
          {four_cc("onii"), _parameter_flag, {1}},
          {four_cc("deta"), _parameter_integer, {3}}}},
        {"glide", four_cc("obmo"), _map_action_initially_active, _deactivate_on_trigger, 0,
         {{four_cc("mode"), _parameter_integer, {1}},
          {four_cc("dest"), _parameter_world_point2d, cells({63, 63})},
          {four_cc("faci"), _parameter_angle, {32768}},
          {four_cc("line"), _parameter_world_distance, {0}},
          {four_cc("angu"), _parameter_integer, {1024}},
          {four_cc("shak"), _parameter_flag, {}},
          {four_cc("dura"), _parameter_fixed, {0x7FFFFFFF}}}},
        {"pad", four_cc("knot"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("mode"), _parameter_model_identifier, {1, 2}},
          {four_cc("dura"), _parameter_fixed, {65536}},
          {four_cc("wave"), _parameter_action_identifier, {}, {"bring in", "pad"}},
          {four_cc("next"), _parameter_action_identifier, {}, {"pad"}}}},
        {"second pad", four_cc("knot"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("_out"), _parameter_flag, {}}, {four_cc("next"), _parameter_action_identifier, {}, {"pad"}}}},
        {"meander", four_cc("mean"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(104, 3)},
          {four_cc("wayp"), _parameter_world_point2d, cells({10, 10, 60, 60})},
          {four_cc("thre"), _parameter_flag, {}},
          {four_cc("tscw"), _parameter_integer, {40000}},
          {four_cc("casu"), _parameter_action_identifier, {}, {"strike"}}}},
        {"wander", four_cc("wand"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(107, 3)},
          {four_cc("cent"), _parameter_world_point2d, cells({63, 63})},
          {four_cc("radi"), _parameter_world_distance, {-3}}}},
        {"surround", four_cc("surr"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(203, 4)},
          {four_cc("loss"), _parameter_integer, {1}},
          {four_cc("time"), _parameter_integer, {2}},
          {four_cc("radi"), _parameter_world_distance, {0, 4096}},
          {four_cc("acat"), _parameter_action_identifier, {}, {"strike"}}}},
        {"lookout", four_cc("look"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(100, 2)}}},
        {"melee", four_cc("mele"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(100, 4)},
          {four_cc("obje"), _parameter_monster_identifier, {205}},
          {four_cc("form"), _parameter_integer, {2}}}},
        {"suicide", four_cc("suic"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(300, 3)},
          {four_cc("dela"), _parameter_integer, {2}},
          {four_cc("mipt"), _parameter_fixed, {0}},
          {four_cc("casu"), _parameter_action_identifier, {}, {"strike"}}}},
        {"orders", four_cc("move"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(105, 2)},
          {four_cc("wayp"), _parameter_world_point2d, cells({1, 1, 70, 70})},
          {four_cc("back"), _parameter_flag, {}},
          {four_cc("obfa"), _parameter_monster_identifier, {200}}}},
        {"route", four_cc("rout"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(100, 10)},
          {four_cc("dest"), _parameter_world_point2d, cells({5, 5, 50, 5})}}},
        {"heal", four_cc("sham"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, {201}},
          {four_cc("ally"), _parameter_monster_identifier, identifiers(200, 10)},
          {four_cc("<vit"), _parameter_fixed, {0x20000}},
          {four_cc("fall"), _parameter_action_identifier, {}, {"strike"}}}},
        {"markers", four_cc("moma"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(300, 3)},
          {four_cc("team"), _parameter_integer, {0}}}},
        {"shift", four_cc("moma"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(208, 2)},
          {four_cc("dest"), _parameter_world_point2d, {-900000, 900000}}}},
        {"take over", four_cc("moma"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, {109}},
          {four_cc("targ"), _parameter_monster_identifier, {209}}}},
        {"bolt", four_cc("ligh"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(100, 10)},
          {four_cc("soun"), _parameter_sound_source_identifier, {1000}},
          {four_cc("radi"), _parameter_world_distance, {40000}},
          {four_cc("proj"), _parameter_projectile, {int32(NONE)}}}},
        {"cells", four_cc("mece"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("pnts"), _parameter_world_point2d, {-1, -1, 100, 100, 2000000, 5}},
          {four_cc("teco"), _parameter_integer, {-1}}}},
        {"reveal", four_cc("obco"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("type"), _parameter_field_name, {int32(four_cc("rock"))}}, {four_cc("rera"), _parameter_flag, {}}}},
        {"fade", four_cc("ambi"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_sound_source_identifier, {1000}},
          {four_cc("volu"), _parameter_fixed, {int32(0x7FFFFFFF)}},
          {four_cc("dura"), _parameter_fixed, {int32(0x80000000)}}}},
        {"deer", four_cc("deer"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, {106}}}},
        {"bird", four_cc("soar"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, {107}}}},
    };
}

// The records each behaviour keeps, of the right sizes: counts, indices and states
// out of range (rebuilt on reading), or in range but naming no unit or action that is
// there (run as they are).
std::vector<script_action> damaged_records()
{
    // The whole script is taken over and the records are only added to it, so each behaviour meets
    // its damaged state alongside the same parameters it has in the undamaged seed.
    std::vector<script_action> script = every_behaviour();
    harass_globals harass = {};
    // The count is at its limit, not past it, so the entries filled below are the ones it covers.
    harass.unit_count = maximum_harassers;
    // The values go to the fields in the order the struct declares them, here and in the other
    // braced records below; reordering a struct's fields would silently send these numbers
    // elsewhere. 399 is none of the identifiers the world's units carry.
    for (harass_unit &u : harass.units)
        u = {399, 7, -5, 9, 4095};
    pursue_globals pursue = {};
    pursue.quarry_monster = 5;
    // One more than the limit, in contrast to the harass record, while the rest of the record
    // stays zero.
    pursue.pursuer_count = maximum_pursuers + 1;
    legion_globals legion = {};
    legion.group_count = maximum_legion_groups;
    legion.state = _legion_attacking;
    // The groups form a chain through the sixth value, each holding the index of the one before
    // and the first holding -1: group 0 has -1, group 1 has 0, group 2 has 1. The seventh counts
    // down from 1023 so that no two groups share it, giving 1023, 1022, 1021. The leading pair,
    // -70000 and 70000, is too large for 16 bits.
    for (int16 i = 0; i < maximum_legion_groups; ++i)
        legion.groups[i] = {{-70000, 70000}, 1, {}, 9, i == 0 ? -1 : i - 1, int16(1023 - i), 60, 0, {}, 1, {}, {}, 7, {}};
    assassin_globals assassins = {};
    assassins.assassin_count = maximum_assassins;
    // Each entry repeats the same marker, 301, which is one of the three the "assassins" action
    // has as subjects. The list is therefore full, names something the world holds, and consists
    // of duplicates.
    for (assassin &a : assassins.assassins)
        a = {NONE, 301, 0, 0};
    follow_globals follow = {};
    // The low eight flag bits are set together, including combinations that a normal run may not
    // reach. The range is negative and the distance of 40000 is more than a signed 16-bit number
    // can hold.
    follow.flags = 0xFF;
    follow.range = -1;
    follow.distance = 40000;
    // A knot record whose lists are over-full, and one in range naming actions and
    // models that are not there.
    knot_record over_full = {};
    // The two counts are over by different amounts, one for the queue and three for the models.
    // Only the counts are raised; the lists themselves stay zero. This record goes to "pad", which
    // has waves and models among its parameters.
    over_full.queue_count = maximum_knot_waves + 1;
    over_full.model_count = maximum_knot_models + 3;
    knot_record nameless = {};
    // The record holds the index of its own action, so that one reference has to be right while
    // the others lead nowhere. Looking it up by name keeps it right when actions are added or
    // moved: in the present order "second pad" is at index 18. If no name matched, the index would
    // stay 0, which is "harass".
    for (size_t i = 0; i < script.size(); ++i)
        if (std::strcmp(script[i].name, "second pad") == 0)
            nameless.action = int16(i);
    nameless.state = _knot_sending_out;
    nameless.model_count = maximum_knot_models;
    nameless.duration = -1;
    // The script has 37 actions, indices 0 to 36, so 1023 and 1000 here and 1020 to 1022 below
    // point past its end. They are still small positive numbers, which a check on sign alone would
    // let through. Should the script ever grow past a thousand actions, these would begin to name
    // real ones.
    nameless.next = 1023;
    nameless.start_action = 1000;
    // Both lists are declared full, which makes the loop below fill as many entries of each as the
    // counts promise.
    nameless.queue_count = nameless.in_play_count = maximum_knot_waves;
    // The assignment runs from right to left, so the same three indices land in the in-play list
    // and then in the queue: each wave is both waiting and already in play.
    for (int16 i = 0; i < maximum_knot_waves; ++i)
        nameless.queue[i] = nameless.in_play[i] = {1020, 1021, 1022};
    // Numbering from 4000 keeps the models distinct and clear of the world's own, 500 to 503.
    for (int16 i = 0; i < maximum_knot_models; ++i)
        nameless.models[i] = int16(4000 + i);
    meander_record meander = {};
    meander.unit_count = maximum_meander_units;
    meander.waypoint_count = maximum_meander_waypoints;
    // The negative radius and the largest int32 as half width are extremes for arithmetic: adding
    // even 1 to that half width no longer fits in 32 bits.
    meander.offset_radius = -7;
    meander.search_half_width = 0x7FFFFFFF;
    // 104 is a real unit and one of the action's own subjects, while 399 names nobody, so each
    // entry is half valid. -32768 is the lowest 16-bit value, and its negative doesn't fit in 16
    // bits.
    for (meander_unit &u : meander.units)
        u = {399, 104, -32768};
    // This record and the next are filled in a single step because they have no lists. Again the
    // values follow the order of declaration.
    const surround_record surround = {7, -32768, -1, 0};
    // The first value has all 32 bits set, 1023 lies past the script's last index of 36, and the
    // last two are the largest int32 and its negative.
    const melee_record melee = {0xFFFFFFFF, 1023, 9, 0x7FFFFFFF, -0x7FFFFFFF};
    suicide_record suicide = {};
    suicide.start_action = 1023;
    // The counter is at its top, so a single further step would pass the range of an int32. The
    // start action, 1023, is again past the end of the script.
    suicide.circling_runs = 0x7FFFFFFF;
    suicide.unit_count = maximum_suicide_units;
    // 302 is the last of the markers out of play and a subject of the "suicide" action. 32767 is
    // the largest 16-bit value, the opposite end from the -32768 used for the meander units.
    for (suicide_unit &u : suicide.units)
        u = {NONE, 302, 32767, 0};
    // Pairs each record with the action that is to carry it. The parameter name differs by
    // behaviour and must be the one its procedure looks for: "!glb" for follow, "#cst" for
    // surround and "#glo" for the rest. The two knots have a row each, since they share a record
    // type but carry different damage.
    const struct {
        const char *action;
        script_parameter record;
    } records[] = {
        {"harass", stored_state("#glo", harass, harass_globals_byte_swap)},
        {"pursue", stored_state("#glo", pursue, pursue_globals_byte_swap)},
        {"legion", stored_state("#glo", legion, legion_globals_byte_swap)},
        {"assassins", stored_state("#glo", assassins, assassin_globals_byte_swap)},
        {"follow", stored_state("!glb", follow, follow_globals_byte_swap)},
        {"pad", stored_state("#glo", over_full, knot_record_byte_swap)},
        {"second pad", stored_state("#glo", nameless, knot_record_byte_swap)},
        {"meander", stored_state("#glo", meander, meander_record_byte_swap)},
        {"surround", stored_state("#cst", surround, surround_record_byte_swap)},
        {"melee", stored_state("#glo", melee, melee_record_byte_swap)},
        {"suicide", stored_state("#glo", suicide, suicide_record_byte_swap)},
    };
    // The actions are taken by reference, so the record is added to the script itself and not to a
    // copy. The search doesn't stop at the first match, so two actions of one name would both
    // receive the record; a row whose name matches nothing adds nothing and gives no sign of it.
    for (const auto &r : records)
        for (script_action &a : script)
            if (std::strcmp(a.name, r.action) == 0)
                a.parameters.push_back(r.record);
    // Only parameters were added, so the actions keep their number and order, and the index stored
    // in the record for "second pad" still holds.
    return script;
}

// The first two actions give the wild units their own behaviours; the four after them mix kinds.
// "deer among others" has chickens, the bird and the soldier 100 in one list, and "hens with the
// hawk" puts the bird before a chicken, so the first subject is already of another kind.
std::vector<script_action> wildlife_and_knots()
{
    // The knots name each other as next, west to east and east to west, which makes a ring of two,
    // and both start active. Their waves start inactive and are named only by the knots. "west
    // wave" and "east wave" have no subjects, while "west reserve" has the markers 300 to 302, so
    // an empty wave stands before a filled one in the west. The radius of 2304 is four and a half
    // cells. The durations differ, 65536 being one second and 32768 half of one.
    return {
        {"hens", four_cc("chic"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, {400, 401}}}},
        {"hawk", four_cc("soar"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, {402}}}},
        {"deer among others", four_cc("deer"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, {400, 401, 402, 100}}}},
        {"hens with the hawk", four_cc("chic"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, {402, 400}}}},
        {"walkers with the hawk", four_cc("peas"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, {402}}}},
        {"hawk with the hens", four_cc("soar"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, {401}}}},
        {"west wave", four_cc("wave"), 0, _deactivate_never, 0, {}},
        {"west reserve", four_cc("wave"), 0, _deactivate_never, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(300, 3)}}},
        {"east wave", four_cc("wave"), 0, _deactivate_never, 0, {}},
        {"arrived", four_cc("ctrl"), 0, _deactivate_on_trigger, 0,
         {{four_cc("subj"), _parameter_monster_identifier, identifiers(200, 2)}}},
        {"west pad", four_cc("knot"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("mode"), _parameter_model_identifier, {500, 501}},
          {four_cc("radi"), _parameter_world_distance, {2304}},
          {four_cc("dura"), _parameter_fixed, {65536}},
          {four_cc("wave"), _parameter_action_identifier, {}, {"west wave", "west reserve"}},
          {four_cc("acow"), _parameter_action_identifier, {}, {"arrived"}},
          {four_cc("next"), _parameter_action_identifier, {}, {"east pad"}}}},
        {"east pad", four_cc("knot"), _map_action_initially_active, _deactivate_never, 0,
         {{four_cc("mode"), _parameter_model_identifier, {502, 503}},
          {four_cc("radi"), _parameter_world_distance, {2304}},
          {four_cc("dura"), _parameter_fixed, {32768}},
          {four_cc("wace"), _parameter_flag, {}},
          {four_cc("wave"), _parameter_action_identifier, {}, {"east wave"}},
          {four_cc("next"), _parameter_action_identifier, {}, {"west pad"}}}},
    };
}

} // namespace

// Encodes the three scripts and writes each as a seed for the same target. It stops with false at
// the first script that can't be encoded; seeds written before that point stay written.
bool write_map_action_seeds(context &context)
{
    // All three scripts are built before the first is encoded. The pair deduces its first type as
    // a plain character pointer, which matters because the elements of a braced list must share
    // one type, and the names are literals of different lengths.
    for (const auto &[name, script] :
         {std::pair{"every behaviour", every_behaviour()}, std::pair{"damaged records", damaged_records()},
          std::pair{"wildlife and knots", wildlife_and_knots()}}) {
        // Declared inside the loop, so a count can't carry over from one script to the next.
        int32 count = 0;
        // The encoder returns the bytes and sets the count through the pointer. The two belong
        // together and are passed on as a pair, because the seed needs both.
        const std::vector<uint8_t> block = map_action_block(script, &count);
        // An empty block is taken as failure. The test comes before the write, so no seed is made
        // from it.
        if (block.empty())
            return false;
        // The first name chooses the fuzz target and is the same for all three; the script's own
        // name tells the seeds apart, so it must stay unique within the list above.
        write_fuzz_seed(context, "map_action_block", map_action_fuzz_seed(block, count), name);
    }
    return true;
}

} // namespace sample_data
