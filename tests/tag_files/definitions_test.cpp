/*
 * Runs a definition group, a table of fixed-size records filled from tags, through loading,
 * conversion, refusal and removal. The tests write local tags into a test folder, request them by
 * subgroup tag, then check the returned index, the record, the pending error and how often the
 * callbacks ran. The fixture rebuilds one group of at most three 8-byte records at version 2 for
 * each test, and its callbacks report through file-level variables. Errors stay pending until
 * cleared, so tests clear them before expecting a new one. The last two tests need no group and
 * cover grid offsets and the dependency list.
 */
#include "tag_files/definitions.h"

#include "cseries/dependencies.h"
#include "tag_test_folder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vask;

namespace {

// A 'unit' definition of 8 bytes: u32 a, i16 b, i16 c.
struct unit_record {
    uint32 a;
    int16 b;
    int16 c;
};
// The codes follow the fields in order, one of four bytes and two of two, which makes the 8 bytes
// of unit_record. A change to the struct needs the same change here.
const byte_swap_code unit_record_byte_swap[] = {_bs_begin_group, 1, _bs_4byte, _bs_2byte, _bs_2byte, _bs_end_group};
// No test stores a 7, so a 7 read back shows that the default was put in the slot.
const unit_record unit_default = {7, 7, 7};

// The callbacks are plain functions without access to the fixture, so they share these variables
// with the tests. SetUp resets all three.
int postprocess_calls = 0;
bool postprocess_answer = true;
int convert_calls = 0;

bool count_postprocess(definition_group *, int16, uint32, void *)
{
    // Counted before answering, so a refused record counts as a call too.
    ++postprocess_calls;
    return postprocess_answer;
}

// Builds the current record from the stored big-endian bytes, not from a byte-swapped struct.
// Bytes 00 01 00 02 at offset 4 give c = 1 and b = 2.
bool convert_from_old(definition_group *, uint32, int32 stored_version, void *stored, void *definition)
{
    ++convert_calls;
    // Version 1 stored b and c the other way round.
    const uint8 *bytes = static_cast<const uint8 *>(stored);
    unit_record *out = static_cast<unit_record *>(definition);
    // The casts come before the shifts because a uint8 is promoted to signed int, where a byte of
    // 0x80 or more shifted by 24 would reach the sign bit.
    out->a = (uint32(bytes[0]) << 24) | (uint32(bytes[1]) << 16) | (uint32(bytes[2]) << 8) | bytes[3];
    out->c = int16((bytes[4] << 8) | bytes[5]);
    out->b = int16((bytes[6] << 8) | bytes[7]);
    return stored_version == 1;
}

// Lays out the stored form of a record, followed by extra filler bytes of 0xEE. A c of -6 goes
// through uint16 as 0xFFFA.
std::vector<uint8_t> unit_bytes(uint32 a, int16 b, int16 c, size_t extra = 0)
{
    std::vector<uint8_t> bytes(8 + extra, 0xEE);
    vask_test::put_u32(bytes, 0, a);
    vask_test::put_u16(bytes, 4, uint16(b));
    vask_test::put_u16(bytes, 6, uint16(c));
    return bytes;
}

class Definitions : public vask_test::TagFolder {
protected:
    definition_group group{};
    void SetUp() override
    {
        // The base fixture goes first, since it provides the folder that local_tag writes into.
        TagFolder::SetUp();
        std::strcpy(group.name, "unit");
        group.group_tag = four_cc("unit");
        group.version = 2;
        group.maximum_count = 3;
        group.size = sizeof(unit_record);
        group.postprocess = count_postprocess;
        group.convert = convert_from_old;
        group.default_record = &unit_default;
        group.byte_swap = unit_record_byte_swap;
        // The registry hands back the address of a group, and this group dies with its test.
        // Clearing it drops earlier entries and lets a test expect a count of exactly 1.
        clear_definition_groups();
        allocate_definitions(&group);
        // A group that is not valid answers requests and additions with NONE, so this must precede
        // any test body.
        make_definitions_valid(&group);
        postprocess_calls = 0;
        postprocess_answer = true;
        convert_calls = 0;
    }
    void TearDown() override
    {
        // These four buffers belong to the group and are released before the base fixture is torn
        // down.
        free_memory(group.definitions);
        free_memory(group.subgroup_tags);
        free_memory(group.flags);
        free_memory(group.load_stack);
        TagFolder::TearDown();
    }
    // The index must name a slot that holds a record: get_definition_data returns null for a
    // removed one, and this dereferences the result.
    const unit_record &record(int16 index) { return *static_cast<unit_record *>(get_definition_data(&group, index)); }
};

} // namespace

TEST_F(Definitions, ASecondRequestYieldsTheSameIndexAndPostprocessesOnce)
{
    // Version 2 matches the group, so no conversion is due. The data is 18 bytes long, and the 10
    // beyond the record do not prevent loading.
    const uint32 t = local_tag(four_cc("unit"), "alpha", unit_bytes(0x01020304, 5, -6, 10), 2);
    const int16 index = get_definition(&group, get_tag_subgroup(t));
    ASSERT_EQ(index, 0);
    EXPECT_EQ(get_definition(&group, get_tag_subgroup(t)), 0);
    EXPECT_EQ(postprocess_calls, 1);
    EXPECT_EQ(record(0).a, 0x01020304u);
    EXPECT_EQ(record(0).b, 5);
    EXPECT_EQ(record(0).c, -6);
    EXPECT_STREQ(get_definition_name(&group, 0), "alpha");
    EXPECT_EQ(find_definition(&group, get_tag_subgroup(t)), 0);
    EXPECT_EQ(count_definition_groups(), 1);
    EXPECT_EQ(find_definition_group(four_cc("unit")), &group);
}

TEST_F(Definitions, ATooNewTagKeepsItsIndexHoldsTheDefaultAndIsReportedEachTime)
{
    // Version 3 is above the group's 2. The slot is still taken, so callers get a usable index
    // with default contents.
    const uint32 t = local_tag(four_cc("unit"), "newer", unit_bytes(1, 2, 3), 3);
    EXPECT_EQ(get_definition(&group, get_tag_subgroup(t)), 0);
    EXPECT_EQ(pending_error_kind(), error_data_version);
    EXPECT_EQ(record(0).a, 7u);
    EXPECT_EQ(record(0).b, 7);
    // Cleared so that the error checked next can only come from the second request.
    clear_pending_error();
    EXPECT_EQ(get_definition(&group, get_tag_subgroup(t)), 0);
    EXPECT_EQ(pending_error_kind(), error_data_version);
    EXPECT_EQ(postprocess_calls, 0);
}

TEST_F(Definitions, AnOlderTagIsConvertedOrRefusedWithoutAConverter)
{
    // Version 1 keeps c before b, so the values written as 1, 2 come back as c = 1, b = 2.
    const uint32 t = local_tag(four_cc("unit"), "older", unit_bytes(9, 1, 2), 1);
    EXPECT_EQ(get_definition(&group, get_tag_subgroup(t)), 0);
    EXPECT_EQ(convert_calls, 1);
    EXPECT_EQ(postprocess_calls, 1);
    EXPECT_EQ(record(0).b, 2);
    EXPECT_EQ(record(0).c, 1);

    group.convert = nullptr;
    // A new name is needed, because "older" already sits converted in slot 0 and would be found
    // there.
    const uint32 u = local_tag(four_cc("unit"), "oldest", unit_bytes(9, 1, 2), 1);
    EXPECT_EQ(get_definition(&group, get_tag_subgroup(u)), 1);
    EXPECT_EQ(pending_error_kind(), error_data_version);
    EXPECT_EQ(record(1).a, 7u);   // the default, not the unconverted bytes
    // Still 1 from the first tag: a slot given the default is not postprocessed.
    EXPECT_EQ(postprocess_calls, 1);
}

TEST_F(Definitions, AFailedPostprocessLeavesTheDefaultRecord)
{
    // The data itself is good and of the right version, so the callback's answer alone causes the
    // default to replace it.
    postprocess_answer = false;
    const uint32 t = local_tag(four_cc("unit"), "broken", unit_bytes(1, 2, 3), 2);
    EXPECT_EQ(get_definition(&group, get_tag_subgroup(t)), 0);
    EXPECT_EQ(pending_error_kind(), error_unknown);
    EXPECT_EQ(record(0).a, 7u);
}

TEST_F(Definitions, AFullGroupMissingTagsNoneAndShortTagsAreRefused)
{
    // Three tags reach maximum_count, so the next good tag has no slot left.
    for (const char *name : {"aa", "bb", "cc"})
        get_definition(&group, get_tag_subgroup(local_tag(four_cc("unit"), name, unit_bytes(1, 2, 3), 2)));
    EXPECT_EQ(group.count, 3);
    clear_pending_error();
    const uint32 d = local_tag(four_cc("unit"), "dd", unit_bytes(1, 2, 3), 2);
    EXPECT_EQ(get_definition(&group, get_tag_subgroup(d)), NONE);
    EXPECT_EQ(pending_error_kind(), error_array_full);

    clear_pending_error();
    // The group is still full, yet the error is about the file: a missing tag is noticed before
    // the lack of room.
    EXPECT_EQ(get_definition(&group, four_cc("zzzz")), NONE);
    EXPECT_EQ(pending_error_kind(), error_file_open);
    clear_pending_error();
    EXPECT_EQ(get_definition(&group, tag(NONE)), NONE);
    EXPECT_EQ(pending_error_kind(), error_data_corrupted);

    // Makes room again, so that the short tag fails for its length and not because the group is
    // full.
    remove_definition(&group, 2);
    clear_pending_error();
    // Five bytes cannot fill an 8-byte record. Unlike a tag of a wrong version, a short one takes
    // no slot, so count stays at 2.
    const uint32 e = local_tag(four_cc("unit"), "ee", std::vector<uint8_t>(5, 1), 2);
    EXPECT_EQ(get_definition(&group, get_tag_subgroup(e)), NONE);
    EXPECT_EQ(pending_error_kind(), error_data_corrupted);
    EXPECT_EQ(group.count, 2);
}

TEST_F(Definitions, AForgottenTagIsReadAgainIntoTheNextSlot)
{
    const uint32 t = local_tag(four_cc("unit"), "again", unit_bytes(1, 2, 3), 2);
    EXPECT_EQ(get_definition(&group, get_tag_subgroup(t)), 0);
    // Slot 0 stays occupied but no longer matches the subgroup, so the next request loads the tag
    // anew into slot 1.
    forget_definition_tag(&group, 0);
    EXPECT_EQ(get_definition(&group, get_tag_subgroup(t)), 1);
    EXPECT_EQ(postprocess_calls, 2);
}

TEST_F(Definitions, ValidityCycleKeepsOrEmptiesTheGroup)
{
    const uint32 t = local_tag(four_cc("unit"), "kept", unit_bytes(1, 2, 3), 2);
    get_definition(&group, get_tag_subgroup(t));
    // Making a valid group valid again keeps its records; only the invalidation below leads to an
    // empty group.
    make_definitions_valid(&group);
    EXPECT_EQ(group.count, 1);
    invalidate_definitions(&group);
    EXPECT_EQ(get_definition(&group, get_tag_subgroup(t)), NONE);
    const unit_record r = {1, 1, 1};
    EXPECT_EQ(add_definition(&group, four_cc("abcd"), &r), NONE);
    make_definitions_valid(&group);
    EXPECT_EQ(group.count, 0);
}

TEST_F(Definitions, ASlotNamesTheSubgroupAndTheTagItWasReadFrom)
{
    const uint32 t = local_tag(four_cc("unit"), "named", unit_bytes(1, 2, 3), 2);
    const tag subgroup = get_tag_subgroup(t);
    ASSERT_EQ(get_definition(&group, subgroup), 0);
    const unit_record r = {1, 2, 3};
    ASSERT_EQ(add_definition(&group, four_cc("zzzz"), &r), 1);   // built in memory: no such tag
    ASSERT_EQ(add_definition(&group, four_cc("yyyy"), &r), 2);
    // Slots 1 and 2 keep their indexes, leaving a hole at 0, since indexes already handed out must
    // not shift.
    remove_definition(&group, 0);

    struct expected {
        int16 index;
        tag subgroup;
        uint32 tag_identifier;
    };
    const expected cases[] = {
        {0, tag(NONE), uint32(NONE)},                 // removed
        {1, four_cc("zzzz"), uint32(NONE)},           // no tag of that name
        {2, four_cc("yyyy"), uint32(NONE)},
        {3, tag(NONE), uint32(NONE)},                 // past the loaded slots
        {-1, tag(NONE), uint32(NONE)},
    };
    for (const expected &c : cases) {
        EXPECT_EQ(get_definition_subgroup(&group, c.index), c.subgroup) << c.index;
        EXPECT_EQ(get_definition_tag(&group, c.index), c.tag_identifier) << c.index;
    }

    // A slot read from a tag names that tag, until it is forgotten.
    invalidate_definitions(&group);
    // The group is empty after this cycle, so the tag lands in slot 0 again.
    make_definitions_valid(&group);
    ASSERT_EQ(get_definition(&group, subgroup), 0);
    EXPECT_EQ(get_definition_subgroup(&group, 0), subgroup);
    EXPECT_EQ(get_definition_tag(&group, 0), t);
    forget_definition_tag(&group, 0);
    // A forgotten slot has its own marker, distinct from the NONE of an empty slot.
    EXPECT_EQ(get_definition_subgroup(&group, 0), forgotten_definition_tag);
    EXPECT_EQ(get_definition_tag(&group, 0), uint32(NONE));
    invalidate_definitions(&group);
    EXPECT_EQ(get_definition_subgroup(&group, 0), tag(NONE));
}

TEST_F(Definitions, AddAndRemoveBuiltRecords)
{
    const unit_record r = {1, 2, 3};
    EXPECT_EQ(add_definition(&group, four_cc("aaaa"), &r), 0);
    EXPECT_EQ(add_definition(&group, four_cc("bbbb"), &r), 1);
    // Slot 1 is still loaded behind it, so this leaves a hole and count does not shrink.
    EXPECT_FALSE(remove_definition(&group, 0));
    EXPECT_EQ(get_definition_data(&group, 0), nullptr);
    EXPECT_TRUE(remove_definition(&group, 1));
    // Removing the last slot lowers count from 2 to 1. It does not also trim the hole at 0, so
    // count can include empty slots.
    EXPECT_EQ(group.count, 1);
    EXPECT_STREQ(get_definition_name(&group, 0), "<unknown>");
}

TEST(GridNeighbors, OffsetsFollowTheFixedDirections)
{
    set_grid_neighbor_offsets(10);
    // For a width of 10 an offset is dy * 10 + dx, so 11 is one row on and one column on. The
    // order is part of the contract: four diagonals, four sides, then the cell itself.
    const int16 expected[grid_neighbor_count] = {11, -9, -11, 9, 10, 1, -10, -1, 0};
    for (int i = 0; i < grid_neighbor_count; ++i)
        EXPECT_EQ(grid_neighbor_offsets[i], expected[i]);
}

TEST(Dependencies, PairsAreKeptOnceAndPreferencesNever)
{
    allocate_dependency_list();
    add_dependency(four_cc("unit"), four_cc("aaaa"));
    add_dependency(four_cc("unit"), four_cc("aaaa"));
    add_dependency(four_cc("pref"), four_cc("game"));
    add_dependency(four_cc("mesh"), four_cc("aaaa"));
    // The repeated pair and the preferences pair add nothing. The mesh pair counts although its
    // subgroup is already listed, because both parts are compared.
    EXPECT_EQ(dependency_count(), 2);
    dispose_dependency_list();
    // With the list disposed of, adding is ignored and the count reads 0.
    add_dependency(four_cc("unit"), four_cc("bbbb"));
    EXPECT_EQ(dependency_count(), 0);
}
