// In a fuzz build, the map-action block target's seeds beyond the levels' scripts:
// every unit behaviour at work on the target's world (its units carry the
// identifiers 100 to 109 for team 0, 200 to 209 for team 1, and 300 to 302 for
// team 1's markers out of play), and the same script with state records of the
// right sizes holding counts, indices and states out of range, and others in range
// but naming nothing the world holds.
#include "sample_data/content/writers.h"
#include "sample_data/encoders/cseries.h"
#include "sample_data/encoders/map_actions.h"

#include "map_actions/assassin_follow_procs.h"
#include "map_actions/harass_proc.h"
#include "map_actions/legion_proc.h"
#include "map_actions/pursue_proc.h"

#include <cstring>

namespace sample_data {

using namespace vask;

namespace {

std::vector<int32> identifiers(int32 first, int32 count)
{
    std::vector<int32> v;
    for (int32 i = 0; i < count; ++i)
        v.push_back(first + i);
    return v;
}

std::vector<int32> cells(std::initializer_list<int32> xy)
{
    std::vector<int32> v;
    for (int32 c : xy)
        v.push_back(c * 512);
    return v;
}

// A state record as the procedure stores it: a type-1 parameter of its bytes in stored order.
template <typename record>
script_parameter stored_state(const char (&name)[5], const record &r, const byte_swap_code *definition)
{
    std::vector<uint8_t> bytes;
    append_record(bytes, r, definition);
    return {four_cc(name), _parameter_string, std::vector<int32>(bytes.begin(), bytes.end())};
}

std::vector<script_action> every_behaviour()
{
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
    };
}

// The records each behaviour keeps, of the right sizes: counts, indices and states
// out of range (rebuilt on reading), or in range but naming no unit or action that is
// there (run as they are).
std::vector<script_action> damaged_records()
{
    std::vector<script_action> script = every_behaviour();
    harass_globals harass = {};
    harass.unit_count = maximum_harassers;
    for (harass_unit &u : harass.units)
        u = {399, 7, -5, 9, 4095};
    pursue_globals pursue = {};
    pursue.quarry_monster = 5;
    pursue.pursuer_count = maximum_pursuers + 1;
    legion_globals legion = {};
    legion.group_count = maximum_legion_groups;
    legion.state = _legion_attacking;
    for (int16 i = 0; i < maximum_legion_groups; ++i)
        legion.groups[i] = {{-70000, 70000}, 1, {}, 9, i == 0 ? -1 : i - 1, int16(1023 - i), 60, 0, {}, 1, {}, {}, 7, {}};
    assassin_globals assassins = {};
    assassins.assassin_count = maximum_assassins;
    for (assassin &a : assassins.assassins)
        a = {NONE, 301, 0, 0};
    follow_globals follow = {};
    follow.flags = 0xFF;
    follow.range = -1;
    follow.distance = 40000;
    const struct {
        const char *action;
        script_parameter record;
    } records[] = {
        {"harass", stored_state("#glo", harass, harass_globals_byte_swap)},
        {"pursue", stored_state("#glo", pursue, pursue_globals_byte_swap)},
        {"legion", stored_state("#glo", legion, legion_globals_byte_swap)},
        {"assassins", stored_state("#glo", assassins, assassin_globals_byte_swap)},
        {"follow", stored_state("!glb", follow, follow_globals_byte_swap)},
    };
    for (const auto &r : records)
        for (script_action &a : script)
            if (std::strcmp(a.name, r.action) == 0)
                a.parameters.push_back(r.record);
    return script;
}

} // namespace

bool write_map_action_seeds(context &context)
{
    for (const auto &[name, script] :
         {std::pair{"every behaviour", every_behaviour()}, std::pair{"damaged records", damaged_records()}}) {
        int32 count = 0;
        const std::vector<uint8_t> block = map_action_block(script, &count);
        if (block.empty())
            return false;
        write_fuzz_seed(context, "map_action_block", map_action_fuzz_seed(block, count), name);
    }
    return true;
}

} // namespace sample_data
