// The records and the parameter buffer: packing, resizing, copying and deleting
// actions, identifiers, and the stored block read back and refused when damaged.
#include "map_action_fixture.h"

#include "cseries/machine.h"

#include <cstring>

using namespace map_action_test;

namespace {

using storage = map_actions_fixture;

// Reads the fill mark of the parameter buffer. Areas are packed up to this mark, so an area of n
// bytes that starts at used() - n is the last one, and the free room is the capacity minus this
// value.
int32 used() { return int32(get_map_action_globals()->bytes_used); }

// The size of a parameter is an 8-byte header plus its elements, padded to a multiple of four.
// Three one-byte flags take 8 + 4 = 12 bytes. The empty parameter that follows adds its bare
// header, giving 20.
TEST_F(storage, ParametersTakeTheirHeaderAndElementsRoundedToFourBytes)
{
    const int16 a = action("acli");
    const char three[3] = {1, 2, 3};
    ASSERT_TRUE(set_action_parameter(a, four_cc("abcd"), _parameter_flag, 3, three));
    EXPECT_EQ(get_map_action(a)->parameter_bytes, 12);
    ASSERT_TRUE(set_action_parameter(a, four_cc("empt"), _parameter_flag, 0, nullptr));
    EXPECT_EQ(get_map_action(a)->parameter_bytes, 20);
    // This helper counts element bytes without the header: two 3D points take 2 * 12 = 24. Its
    // last argument turns the padding on, so three flags count as 3 bytes without it and 4 with
    // it.
    EXPECT_EQ(action_parameter_bytes(_parameter_world_point3d, 2, true), 24);
    EXPECT_EQ(action_parameter_bytes(_parameter_flag, 3, false), 3);
    EXPECT_EQ(action_parameter_bytes(_parameter_flag, 3, true), 4);
}

// Each action holds one integer parameter of 8 + 4 = 12 bytes, packed in the order a, b, c.
// Growing a to 24 takes its area out of the front and puts it after c, so b slides down by 12.
TEST_F(storage, GrowingAnActionThatIsNotLastMovesItsAreaToTheEnd)
{
    const int16 a = action("acli"), b = action("acli"), c = action("acli");
    integer(a, "aaaa", {1});
    integer(b, "bbbb", {2});
    integer(c, "cccc", {3});
    const int32 b_offset = get_map_action(b)->parameter_offset;
    ASSERT_TRUE(resize_map_action_parameters(a, 24));
    EXPECT_EQ(get_map_action(a)->parameter_offset, used() - 24);
    EXPECT_EQ(get_map_action(b)->parameter_offset, b_offset - 12);
    // Offsets alone would not show that the bytes moved with them, so both values are read back by
    // tag. A stale offset would find the wrong header here.
    int32 v = 0;
    EXPECT_TRUE(read_action_parameter_long(b, four_cc("bbbb"), _parameter_integer, &v));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(read_action_parameter_long(a, four_cc("aaaa"), _parameter_integer, &v));
    EXPECT_EQ(v, 1);
    // The grown bytes are zero.
    const uint8 *area = get_map_action_globals()->buffer + get_map_action(a)->parameter_offset;
    // The first 12 bytes are the old header and value, so the fresh part starts at 12. Zeroing
    // matters because the space at the end may still hold bytes from an earlier area.
    for (int32 i = 12; i < 24; ++i)
        EXPECT_EQ(area[i], 0) << i;
    // A second resize of the last area moves nothing else.
    const int32 c_offset = get_map_action(c)->parameter_offset;
    ASSERT_TRUE(resize_map_action_parameters(a, 28));
    EXPECT_EQ(get_map_action(c)->parameter_offset, c_offset);
}

// The limit is strict: a resize that would make the used part equal to the capacity already fails.
// That is why asking for exactly the remaining room is refused and five bytes less is accepted.
TEST_F(storage, TheBufferRefusesAResizeThatReachesItsCapacityAndARefusedShrinkChangesNothing)
{
    const int16 a = action("acli");
    integer(a, "list", {1, 2, 3, 4});
    const int32 a_bytes = get_map_action(a)->parameter_bytes;
    // Two actions share the filling because the size of one area is a signed 16-bit number and
    // cannot pass 32767.
    ASSERT_TRUE(resize_map_action_parameters(action("acli"), 32000));
    ASSERT_TRUE(resize_map_action_parameters(action("acli"), 20000));
    const int16 fresh = action("acli");
    const int32 room = map_action_parameter_buffer_size - used();
    EXPECT_FALSE(resize_map_action_parameters(fresh, room));
    ASSERT_TRUE(resize_map_action_parameters(fresh, room - 5));
    // The used part plus the shrunk area still reaches the capacity: the shrink is
    // refused and the parameter stays as it was.
    map_action_parameter_ref ref;
    ASSERT_TRUE(find_action_parameter(&ref, a, 0, four_cc("list"), _parameter_integer));
    // Cutting the list to two elements needs an area of 8 + 2 * 4 = 16 bytes, while at most five
    // are free. A shrink is therefore checked as if the new area had to fit beside the old one.
    EXPECT_FALSE(set_action_parameter_data(&ref, 2, nullptr));
    // The reference is refreshed before the count is read, so the check sees what the buffer holds
    // and not what the refused call left in the reference.
    ASSERT_TRUE(refresh_action_parameter_ref(&ref, a, 0));
    EXPECT_EQ(ref.count, 4);
    int32 v = 0;
    // Element 3 is the last of the four and would be the first kind of loss from a half-done
    // shrink to two.
    EXPECT_TRUE(read_action_parameter_long(a, four_cc("list"), _parameter_integer, &v, 3));
    EXPECT_EQ(v, 4);
    EXPECT_EQ(get_map_action(a)->parameter_bytes, a_bytes);
}

TEST_F(storage, CopiesCarryFlagsAndParametersAndAFailedCopyIsReported)
{
    const int16 a = action("acli", _map_action_active | _map_action_initially_active, _deactivate_on_execution);
    integer(a, "valu", {7, 8});
    const int16 b = copy_map_action(a);
    ASSERT_NE(b, NONE);
    // A copy gets an identifier of its own. Sharing the source's would make a lookup by identifier
    // ambiguous.
    EXPECT_NE(id(b), id(a));
    EXPECT_TRUE(active(b));
    EXPECT_EQ(get_map_action(b)->deactivation_condition, _deactivate_on_execution);
    int32 v = 0;
    EXPECT_TRUE(read_action_parameter_long(b, four_cc("valu"), _parameter_integer, &v, 1));
    EXPECT_EQ(v, 8);
    // No room for the source's parameters: no half copy.
    const int16 filler = action("acli");
    ASSERT_TRUE(resize_map_action_parameters(filler, 32767));
    const int16 big = action("acli");
    // This leaves about 100 bytes free while big itself holds many thousands, so a second area of
    // the same size cannot fit.
    ASSERT_TRUE(resize_map_action_parameters(big, map_action_parameter_buffer_size - used() - 100));
    // The record count is taken before the failing copy and compared after it: a record made for
    // the copy must be given back when its parameters find no room.
    const int16 count = get_map_action_array()->count;
    EXPECT_EQ(copy_map_action(big), NONE);
    EXPECT_EQ(get_map_action_array()->count, count);
}

TEST_F(storage, IdentifiersAreFoundOnlyForLiveActionsAndNeverTakeTheIssuerValues)
{
    const int16 a = action("acli");
    const int16 identifier = id(a);
    EXPECT_EQ(find_map_action(identifier), a);
    // Zero is not a valid identifier, so looking it up gives NONE instead of matching an unused
    // record.
    EXPECT_EQ(find_map_action(0), NONE);
    delete_map_action(a);
    EXPECT_EQ(find_map_action(identifier), NONE);
    // Seen as a signed 16-bit number, 0xFFFE is -2 and the next value, 0xFFFF, is -1. Starting the
    // counter here makes the allocator step over both reserved values.
    get_map_action_array()->next_salt = 0xFFFE;
    const int16 b = action("acli");
    EXPECT_NE(id(b), -1);
    EXPECT_NE(id(b), -2);
    // A salt already carried by a live action is not handed out again.
    get_map_action_array()->next_salt = uint16(id(b));
    const int16 c = action("acli");
    EXPECT_NE(id(c), id(b));
}

TEST_F(storage, DeletingParametersKeepsTheRestAndTheBufferPacked)
{
    const int16 a = action("acli"), b = action("acli");
    integer(a, "one_", {1});
    integer(a, "two_", {2, 2});
    integer(b, "thre", {3});
    map_action_parameter_ref ref;
    // NONE in the place of the type finds the parameter by its tag, whatever its type.
    ASSERT_TRUE(find_action_parameter(&ref, a, 0, four_cc("one_"), NONE));
    ASSERT_TRUE(delete_action_parameter(&ref));
    EXPECT_EQ(get_map_action(a)->parameter_count, 1);
    int32 v = 0;
    // Parameter 'two_' lay behind the deleted one and has moved to the front of the area. Reading
    // its second element checks both the shifted header and the data after it.
    EXPECT_TRUE(read_action_parameter_long(a, four_cc("two_"), _parameter_integer, &v, 1));
    EXPECT_EQ(v, 2);
    delete_map_action(a);
    // Once a is gone, the buffer holds just b's single integer parameter: 8 + 4 = 12 bytes.
    EXPECT_EQ(used(), 12);
    EXPECT_TRUE(read_action_parameter_long(b, four_cc("thre"), _parameter_integer, &v));
    EXPECT_EQ(v, 3);
}

// A map whose actions were never started, or were disposed of, has an empty script:
// its writer gives an empty block, not the failure that would keep the map from being
// saved; a map of actions gives every live action.
TEST_F(storage, AMapWithoutActionsWritesAnEmptyBlockAndAMapWithThemWritesEveryLiveOne)
{
    for (const int16 made : {0, 3}) {
        SCOPED_TRACE(testing::Message() << made << " actions");
        dispose_map_actions();
        new_map_action_parameter_buffer();
        for (int16 i = 0; i < made; ++i)
            action("acli");
        if (made == 0)
            dispose_map_actions();
        // Starting from -1 shows that the writer sets both results, even when they are zero.
        int32 count = -1, size = -1;
        void *block = write_map_actions(&count, &size);
        // A null block means failure, so the empty script must still give a real block of size 0.
        // The caller owns it and frees it.
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(count, made);
        EXPECT_EQ(size == 0, made == 0);
        free_memory(block);
    }
    new_map_action_parameter_buffer();
}

TEST_F(storage, ABlockWrittenAndReadBackGivesTheSameLiveActions)
{
    // The action named gone is created between the two that stay, so deleting it leaves a hole
    // among the records that the writer has to skip.
    const int16 a = action("acli", _map_action_initially_active), gone = action("tuni"), b = action("endg");
    set_map_action_name(a, "first");
    integer(a, "acti", {0});
    list(a, "acti", {b});
    integer(gone, "xxxx", {1, 2, 3});
    world_point2d p[2] = {{100, -200}, {300, 400}};
    ASSERT_TRUE(set_action_parameter(b, four_cc("poly"), _parameter_world_point2d, 2, p));
    flag(b, "ligh");
    delete_map_action(gone);
    // Identifiers are kept because they survive the round trip, while an index may change once the
    // hole is closed.
    const int16 a_id = id(a), b_id = id(b);
    int32 count = 0, size = 0;
    void *block = write_map_actions(&count, &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(count, 2);
    // Stored big-endian: the first record's type reads 'acli' byte by byte.
    EXPECT_EQ(std::memcmp(static_cast<uint8 *>(block) + 4, "acli", 4), 0);

    new_map_action_parameter_buffer();
    ASSERT_TRUE(read_map_actions(count, size, block, true));
    // The block is freed before anything is checked, so the loaded actions must not point into it.
    free_memory(block);
    const int16 ra = find_map_action(a_id), rb = find_map_action(b_id);
    ASSERT_NE(ra, NONE);
    ASSERT_NE(rb, NONE);
    EXPECT_STREQ(get_map_action_name(ra), "first");
    EXPECT_EQ(get_map_action(ra)->flags, uint32(_map_action_initially_active));
    int16 listed = 0;
    EXPECT_TRUE(read_action_parameter_short(ra, four_cc("acti"), _parameter_action_identifier, &listed));
    // The list was stored as an identifier, so it still names b after loading, wherever b's record
    // now lies.
    EXPECT_EQ(listed, b_id);
    world_point2d q;
    EXPECT_TRUE(read_action_parameter_point2d(rb, four_cc("poly"), &q, 1));
    EXPECT_EQ(q.x, 300);
    EXPECT_EQ(q.y, 400);
    EXPECT_TRUE(action_has_flag(rb, four_cc("ligh")));
}

// A block of one record with one integer parameter, in stored order, for damaging.
std::vector<uint8> one_record_block()
{
    // The layout is one 64-byte record followed by a 12-byte parameter part. Offsets stored in a
    // record count from the start of that part, not from the start of the block.
    std::vector<uint8> block(64 + 12, 0);
    write_big_endian<uint16>(&block[0], 0x8001);
    write_big_endian<uint32>(&block[4], four_cc("acli"));
    write_big_endian<uint16>(&block[20], 1);    // parameter count
    write_big_endian<uint16>(&block[22], 12);   // parameter bytes
    write_big_endian<uint32>(&block[24], 0);    // offset
    // The parameter header is type, element count and tag, 2 + 2 + 4 bytes, with the value 42
    // right behind it at 72.
    write_big_endian<uint16>(&block[64], _parameter_integer);
    write_big_endian<uint16>(&block[66], 1);
    write_big_endian<uint32>(&block[68], four_cc("valu"));
    write_big_endian<uint32>(&block[72], 42);
    return block;
}

TEST_F(storage, ADamagedBlockIsRefusedWithoutReadingPastIt)
{
    {
        // The undamaged block must load first. Otherwise the refusals below could come from a
        // mistake in the block itself and prove nothing.
        std::vector<uint8> good = one_record_block();
        ASSERT_TRUE(read_map_actions(1, int32(good.size()), good.data(), true));
        int32 v = 0;
        EXPECT_TRUE(read_action_parameter_long(find_map_action(int16(0x8001)), four_cc("valu"), _parameter_integer, &v));
        EXPECT_EQ(v, 42);
    }
    // A width of 0 leaves the bytes alone, for the cases where just the record count passed to the
    // reader is wrong.
    struct damage {
        const char *what;
        int32 at, width;
        uint32 value;
        int32 count;
    };
    // Each case breaks one limit of the 76-byte block. Two records would need 128 bytes; offset 4
    // plus 12 bytes ends at 16 in a part of 12; two integers need 8 + 8 = 16 bytes in an area of
    // 12; 0xFFF0 is -16 as a signed size. The last case claims 8 of the 12 bytes, leaving some
    // that belong to no record.
    const damage cases[] = {
        {"more records than bytes", 0, 0, 0, 2},
        {"negative count", 0, 0, 0, -1},
        {"offset past the part", 24, 4, 4, 1},
        {"bytes past the part", 22, 2, 16, 1},
        {"negative bytes", 22, 2, 0xFFF0, 1},
        {"too many parameters", 20, 2, 2, 1},
        {"negative parameter count", 20, 2, 0xFFFF, 1},
        {"unknown parameter type", 64, 2, 21, 1},
        {"negative element count", 66, 2, 0x8000, 1},
        {"elements past the area", 66, 2, 2, 1},
        {"identifier zero", 0, 2, 0, 1},
        {"identifier -1", 0, 2, 0xFFFF, 1},
        {"area smaller than the part", 22, 2, 8, 1},
    };
    for (const damage &d : cases) {
        std::vector<uint8> block = one_record_block();
        if (d.width == 2)
            write_big_endian<uint16>(&block[size_t(d.at)], uint16(d.value));
        else if (d.width == 4)
            write_big_endian<uint32>(&block[size_t(d.at)], d.value);
        // A fresh buffer for each case makes the zero counts below meaningful: a refused block
        // must leave neither records nor parameter bytes behind.
        new_map_action_parameter_buffer();
        EXPECT_FALSE(read_map_actions(d.count, int32(block.size()), block.data(), true)) << d.what;
        EXPECT_EQ(get_map_action_array()->count, 0) << d.what;
        EXPECT_EQ(used(), 0) << d.what;
        // A refusal leaves an error pending, which is cleared so that it does not leak into the
        // next case.
        clear_pending_error();
    }
    // Two records that claim the same bytes.
    std::vector<uint8> twice = one_record_block();
    std::vector<uint8> second(twice.begin(), twice.begin() + 64);
    // The second record gets another identifier, so a refusal can be put down to the shared bytes
    // and not to a duplicate.
    write_big_endian<uint16>(&second[0], 0x8002);
    twice.insert(twice.begin() + 64, second.begin(), second.end());
    // With an empty first record, the second alone owns bytes 0 to 11 and the block loads. Giving
    // the first its 12 bytes back makes both claim the same range, which must fail.
    write_big_endian<uint16>(&twice[20], 0);
    write_big_endian<uint16>(&twice[22], 0);
    new_map_action_parameter_buffer();
    EXPECT_TRUE(read_map_actions(2, int32(twice.size()), twice.data(), true));
    write_big_endian<uint16>(&twice[20], 1);
    write_big_endian<uint16>(&twice[22], 12);
    new_map_action_parameter_buffer();
    EXPECT_FALSE(read_map_actions(2, int32(twice.size()), twice.data(), true));
    clear_pending_error();
}

} // namespace
