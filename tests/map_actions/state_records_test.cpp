// The procedures' state records as stored: big-endian in the action's parameters
// (the unit test's and the lock's too), each byte-swap definition covering its record
// exactly, a record with a count or index out of range rebuilt from the parameters;
// and the map actions' part of the canonical state, which runs over the stored bytes.
#include "behaviour_fixture.h"

#include "cseries/state_encoding.h"
#include "cseries/machine.h"
#include "map_actions/assassin_follow_procs.h"
#include "map_actions/harass_proc.h"
#include "map_actions/legion_proc.h"
#include "map_actions/map_action_state.h"
#include "map_actions/pursue_proc.h"

#include <cstring>

using namespace map_action_test;

namespace {

using state_records = behaviour_world;

// The stored bytes of a type-1 parameter of the action.
std::vector<uint8> stored_bytes(int16 action, const char (&name)[5])
{
    // The bytes are taken as they lie in the parameter, without the byte swap that `read_record`
    // applies, so the tests can check the stored order itself. An action without the parameter
    // gives an empty vector.
    map_action_parameter_ref ref;
    if (!find_action_parameter(&ref, action, _search_own_only, four_cc(name), _parameter_string))
        return {};
    const uint8 *data = static_cast<const uint8 *>(action_parameter_data(&ref));
    // A copy, which later writes to the action cannot change; the round trip below compares
    // against it.
    return std::vector<uint8>(data, data + ref.count);
}

TEST_F(state_records, EachDefinitionCoversItsRecordExactly)
{
    // A definition shorter than its record would leave the last fields in the machine's order, and
    // a longer one would swap bytes beyond the record's end.
    EXPECT_EQ(byte_swap_definition_size(harass_globals_byte_swap), int32(sizeof(harass_globals)));
    EXPECT_EQ(byte_swap_definition_size(pursue_globals_byte_swap), int32(sizeof(pursue_globals)));
    EXPECT_EQ(byte_swap_definition_size(legion_globals_byte_swap), int32(sizeof(legion_globals)));
    EXPECT_EQ(byte_swap_definition_size(assassin_globals_byte_swap), int32(sizeof(assassin_globals)));
    EXPECT_EQ(byte_swap_definition_size(follow_globals_byte_swap), int32(sizeof(follow_globals)));
}

TEST_F(state_records, RecordsAreStoredBigEndianAndReadBackWhole)
{
    const int16 girl = action("girl");
    unit_list(girl, "subj", {unit_at(kind(1), middle, middle)});
    // Four different bytes, so a value stored in the wrong order cannot read back as the same
    // number.
    distance(girl, "prra", {0x01020304});
    // The record does not exist until the procedure has run once.
    run(girl);
    const std::vector<uint8> bytes = stored_bytes(girl, "#glo");
    ASSERT_EQ(bytes.size(), sizeof(harass_globals));
    EXPECT_EQ(read_big_endian<int32>(&bytes[8]), 0x01020304) << "the pick-up range at offset 8";
    EXPECT_EQ(read_big_endian<int16>(&bytes[12]), 1) << "the unit count at offset 12";
    EXPECT_EQ(read_big_endian<uint32>(&bytes[668]), _harass_record_stored);
    harass_globals g = read_record<harass_globals>(girl, "#glo", harass_globals_byte_swap);
    // Written back unchanged, the record must give the same bytes again, so nothing is lost or
    // left unswapped on the way in or out.
    write_record(girl, "#glo", g, harass_globals_byte_swap);
    EXPECT_EQ(stored_bytes(girl, "#glo"), bytes);

    // The lock's record and the unit test's are stored the same way.
    const int16 key = action("acli"), lock = action("lock");
    list(lock, "keys", {key});
    execute_map_action(lock);
    const std::vector<uint8> lock_bytes = stored_bytes(lock, "#sta");
    // The size is checked before the reads below, which index up to byte 71. The count comes
    // first, the identifiers follow from byte 2, and the last count is at byte 70.
    ASSERT_EQ(lock_bytes.size(), 74u);
    EXPECT_EQ(read_big_endian<int16>(&lock_bytes[0]), 1) << "the key count";
    // The record holds the key's identifier, not its index.
    EXPECT_EQ(read_big_endian<int16>(&lock_bytes[2]), id(key));
    EXPECT_EQ(read_big_endian<int16>(&lock_bytes[70]), -1) << "the last count, none yet";
    const int16 test = action("tuni");
    unit_list(test, "subj", {unit_at(kind(0), middle, middle + 1000), unit_at(kind(0), middle, middle + 1500)});
    execute_map_action(test);
    const std::vector<uint8> test_bytes = stored_bytes(test, "#glo");
    ASSERT_EQ(test_bytes.size(), 8u);
    EXPECT_EQ(read_big_endian<int16>(&test_bytes[0]), 2) << "the largest count";
}

// Each damaged record is rebuilt from the parameters at the next run.
TEST_F(state_records, ARecordWithACountOrIndexOutOfRangeIsRebuilt)
{
    const int16 own = kind(1), enemy = kind(0);
    const int16 a = unit_at(own, middle, middle), b = unit_at(enemy, middle + 8000, middle);
    // The quarry has to be invisible, otherwise the pursuit would end at once and leave no record
    // to damage.
    get_monster_data(b)->order_flags |= _order_invisible;
    const int16 girl = action("girl");
    unit_list(girl, "subj", {a});
    const int16 invi = action("invi");
    unit_list(invi, "invi", {b});
    unit_list(invi, "subj", {a});
    const int16 container = action("grou");
    unit_list(container, "subj", {a});
    const int16 legi = action("legi");
    points(legi, "line", {middle - 4000, middle, middle, middle});
    integer(legi, "coun", {1});
    list(legi, "grun", {container});
    const int16 assa = action("assa");
    units(assa, "subj", {marker_out_of_play(own, middle, middle + 3000)});
    // The first runs build the four records. A result of 0 means that each procedure is still
    // going on, which the cases below need.
    for (int16 act : {girl, invi, legi, assa})
        ASSERT_EQ(run(act), 0) << get_map_action_name(act);

    // Lambdas without captures convert to plain function pointers, which lets the table hold them.
    // For that reason the actions come in as arguments, and each case names just the one it uses.
    const struct {
        const char *what;
        void (*damage)(int16 girl, int16 invi, int16 legi, int16 assa);
        bool (*rebuilt)(int16 girl, int16 invi, int16 legi, int16 assa);
    } cases[] = {
        {"65 harassers",
         [](int16 g, int16, int16, int16) {
             harass_globals r = read_record<harass_globals>(g, "#glo", harass_globals_byte_swap);
             // The action lists a single unit, so a record built again from the parameters has a
             // count of 1.
             r.unit_count = 65;
             write_record(g, "#glo", r, harass_globals_byte_swap);
         },
         [](int16 g, int16, int16, int16) {
             return read_record<harass_globals>(g, "#glo", harass_globals_byte_swap).unit_count == 1;
         }},
        {"a harasser's object index 4096",
         [](int16 g, int16, int16, int16) {
             harass_globals r = read_record<harass_globals>(g, "#glo", harass_globals_byte_swap);
             // Here the count stays valid and only an index inside a unit's entry is bad. A newly
             // built entry has no target, hence NONE.
             r.units[0].target_object = 4096;
             write_record(g, "#glo", r, harass_globals_byte_swap);
         },
         [](int16 g, int16, int16, int16) {
             return read_record<harass_globals>(g, "#glo", harass_globals_byte_swap).units[0].target_object == NONE;
         }},
        {"17 patrol points",
         [](int16, int16 p, int16, int16) {
             pursue_globals r = read_record<pursue_globals>(p, "#glo", pursue_globals_byte_swap);
             // One more than the 16 waypoints a record can have. This action has no 'wayp'
             // parameter, so the rebuilt count is 0.
             r.waypoint_count = 17;
             write_record(p, "#glo", r, pursue_globals_byte_swap);
         },
         [](int16, int16 p, int16, int16) {
             return read_record<pursue_globals>(p, "#glo", pursue_globals_byte_swap).waypoint_count == 0;
         }},
        {"a pursuer's index 400",
         [](int16, int16 p, int16, int16) {
             pursue_globals r = read_record<pursue_globals>(p, "#glo", pursue_globals_byte_swap);
             // The check asks only that the bad index is gone, not which unit has taken its place.
             r.pursuers[0].monster = 400;
             write_record(p, "#glo", r, pursue_globals_byte_swap);
         },
         [](int16, int16 p, int16, int16) {
             return read_record<pursue_globals>(p, "#glo", pursue_globals_byte_swap).pursuers[0].monster != 400;
         }},
        {"7 legion groups",
         [](int16, int16, int16 l, int16) {
             legion_globals r = read_record<legion_globals>(l, "#glo", legion_globals_byte_swap);
             // 'grun' names one container, so the rebuilt record has one group.
             r.group_count = 7;
             write_record(l, "#glo", r, legion_globals_byte_swap);
         },
         [](int16, int16, int16 l, int16) {
             return read_record<legion_globals>(l, "#glo", legion_globals_byte_swap).group_count == 1;
         }},
        {"a group guarding group 1 of 1",
         [](int16, int16, int16 l, int16) {
             legion_globals r = read_record<legion_globals>(l, "#glo", legion_globals_byte_swap);
             // Groups are numbered from 0, so with a single group the index 1 is the first that is
             // out of range.
             r.groups[0].guards = 1;
             // The state is changed along with the bad index. Finding it back at `_legion_moving`
             // shows that the whole record was built again and not just the index corrected.
             r.state = 3;
             write_record(l, "#glo", r, legion_globals_byte_swap);
         },
         [](int16, int16, int16 l, int16) {
             const legion_globals r = read_record<legion_globals>(l, "#glo", legion_globals_byte_swap);
             return r.groups[0].guards == NONE && r.state == _legion_moving;
         }},
        {"11 assassins",
         [](int16, int16, int16, int16 s) {
             assassin_globals r = read_record<assassin_globals>(s, "#glo", assassin_globals_byte_swap);
             // 'subj' lists one assassin, which is the count expected after the rebuild.
             r.assassin_count = 11;
             write_record(s, "#glo", r, assassin_globals_byte_swap);
         },
         [](int16, int16, int16, int16 s) {
             return read_record<assassin_globals>(s, "#glo", assassin_globals_byte_swap).assassin_count == 1;
         }},
    };
    // The cases share the four actions and run in order, so each one damages a record that earlier
    // cases have already seen rebuilt or left alone.
    for (const auto &c : cases) {
        c.damage(girl, invi, legi, assa);
        // All four actions run, the undamaged ones too. The results are not checked here; the
        // record read by `rebuilt` decides.
        for (int16 act : {girl, invi, legi, assa})
            run(act);
        EXPECT_TRUE(c.rebuilt(girl, invi, legi, assa)) << c.what;
    }
}

// The map actions' part of the canonical state, as the state trace takes it.
uint32 map_action_part_crc()
{
    // A fresh encoder for each call, with the map actions as the one part encoded, so two results
    // differ only if the map actions do.
    state_encoder e;
    begin_state_encoding(&e);
    begin_state_part(&e, _state_map_actions);
    encode_map_action_state(&e);
    return finish_state_encoding(&e).parts[_state_map_actions];
}

TEST_F(state_records, TheCanonicalStateRunsOverEveryRecordAndStoredStateByte)
{
    const int16 girl = action("girl");
    unit_list(girl, "subj", {unit_at(kind(1), middle, middle)});
    run(girl);
    const uint32 before = map_action_part_crc();
    // Encoding twice without a change must give the same value. Otherwise the differences checked
    // below would prove nothing.
    EXPECT_EQ(map_action_part_crc(), before);
    // A field of the action itself and not one of its parameters, which shows that the action's
    // own record is covered.
    get_map_action(girl)->next_time += 1;
    const uint32 rescheduled = map_action_part_crc();
    EXPECT_NE(rescheduled, before);

    // One byte of the procedure's hidden state record.
    map_action_parameter_ref ref;
    // The record is there because `girl` has run above.
    ASSERT_TRUE(find_action_parameter(&ref, girl, _search_own_only, four_cc("#glo"), _parameter_string));
    // The lowest bit of the last stored byte is flipped, so the encoding must reach the very end
    // of the parameter to notice it.
    static_cast<uint8 *>(action_parameter_data(&ref))[ref.count - 1] ^= 1;
    // Compared with the value taken after the rescheduling, so that the flipped bit is the only
    // difference between the two.
    EXPECT_NE(map_action_part_crc(), rescheduled);
}

} // namespace
