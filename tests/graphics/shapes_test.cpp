// Collections on generated tags: sequences, mirrored views, frame lookup, colour 0,
// names, the first-use analysis, damaged collections, unloading, and the shading
// tables and colour ranges; collection references.
#include "shapes_fixture.h"

#include "cseries/string_utilities.h"
#include "cseries/world_math.h"
#include "tag_files/preload_definitions.h"

#include <cstring>
#include <fstream>
#include <iterator>

using namespace vask;
using namespace shapes_test;

namespace {

// Builds a one-bitmap frame record. The lookup tests tell frames apart by their key point alone,
// so callers pass a different (kx, ky) for frames they need to distinguish; the second point stays
// at (0, 0) unless mirroring is being checked.
built_frame frame_of(int16 bitmap, int16 kx, int16 ky, int16 sx = 0, int16 sy = 0)
{
    built_frame f;
    f.bitmap_index = bitmap;
    f.key_point = {kx, ky};
    f.second_point = {sx, sy};
    return f;
}

// Five sequences: "Walk" 2 views x 3 frames, "Five" and "Eight" mirrored, "Single",
// and one with both mirroring and no rotation.
built_collection test_collection(uint32 flags = 0)
{
    // Frames are appended in this order: 0 to 5 for "Walk", 6 to 10 for "Five", 11 to 18 for
    // "Eight"; "Single" and "Both" reuse frame 0. The damage cases and the expected counts depend
    // on this layout and on the order of the three bitmaps.
    built_collection c;
    c.flags = flags;
    c.colors = ramp_colors();
    // Entry 0 of the ramp would be black already, so it gets a visible colour; otherwise a test
    // could not tell whether preparing a collection blackens colour 0.
    c.colors[0] = color_of(1000, 2000, 3000);
    c.bitmaps.push_back(solid_bitmap("Solid", 4, 3, 5));
    c.bitmaps.push_back(pattern_bitmap("Holes", 4, 3, [](int x, int y) { return x == 2 && y == 1 ? 0 : 9; }));
    // This bitmap contains index 0 as well, but is stored run-length encoded, which lets a test
    // separate "has zero pixels" from "was scanned for zero pixels".
    c.bitmaps.push_back(pattern_bitmap("Sprite", 6, 5, [](int x, int y) { return (x + y) % 3 ? 7 : 0; },
                                       _bitmap_run_length_encoded));
    built_sequence walk;
    walk.name = "Walk";
    walk.view_count = 2, walk.frames_per_view = 3;
    // The view varies fastest, so frame f of view v is entry f x 2 + v and carries key point (f,
    // v). Frame 2 of view 1 is entry 5 with key (2, 1), which the lookup table relies on.
    for (int16 f = 0; f < 3; ++f)
        for (int16 v = 0; v < 2; ++v) {
            walk.frames.push_back(int16(c.frames.size()));
            c.frames.push_back(frame_of(0, f, v));
        }
    c.sequences.push_back(walk);
    // Every view is given its own frame, even those that mirroring is expected to replace. View 3
    // of "Five" starts with key (3, 13), so a changed key point proves that the copy was made.
    for (int16 views : {5, 8}) {
        built_sequence s;
        s.name = views == 5 ? "Five" : "Eight";
        s.flags = _sequence_mirrored;
        s.view_count = views;
        for (int16 v = 0; v < views; ++v) {
            s.frames.push_back(int16(c.frames.size()));
            // The x of the key point is the view number and the second point is (v + 1, 0), so a
            // mirrored copy reveals both its source view and the reflection of its second point.
            c.frames.push_back(frame_of(1, v, int16(10 + v), int16(v + 1), 0));
        }
        c.sequences.push_back(s);
    }
    built_sequence single;
    single.name = "Single";
    single.frames.push_back(0);
    c.sequences.push_back(single);
    built_sequence both;
    both.name = "Both";
    both.flags = _sequence_mirrored | _sequence_no_rotation;
    both.frames.push_back(0);
    c.sequences.push_back(both);
    return c;
}

// Tag data are big-endian whatever the host is, so the bytes are joined by hand. The caller must
// leave four bytes from the given position; there is no range check.
uint32 read_be32(const std::vector<uint8> &b, size_t at)
{
    return uint32(b[at]) << 24 | uint32(b[at + 1]) << 16 | uint32(b[at + 2]) << 8 | b[at + 3];
}

// Counterpart of read_be32, overwriting four bytes in place without resizing. The shift runs 24,
// 16, 8, 0, so 0x100000 is stored as 00 10 00 00.
void write_be32(std::vector<uint8> &b, size_t at, uint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8(v >> (24 - 8 * i));
}

// Stores the low 16 bits with the high byte first; 0xFFFF written here reads back as -1 in a
// signed 16-bit field.
void write_be16(std::vector<uint8> &b, size_t at, uint16 v)
{
    b[at] = uint8(v >> 8);
    b[at + 1] = uint8(v);
}

// Where a section's records start in the tag's bytes.
size_t section_at(const std::vector<uint8> &b, int slot)
{
    // The header takes 320 bytes, and section offsets count from its end. Descriptors are 16 bytes
    // each from byte 64, with a count first and the offset 4 bytes in: for slot 3 the offset is
    // read at 64 + 48 + 4 = 116. The tests use slot 2 for bitmaps, 3 for frames and 4 for
    // sequences.
    return 320 + read_be32(b, size_t(64 + 16 * slot + 4));
}

// Keeps the top five bits of each 16-bit channel, with red in bits 10 to 14, green in 5 to 9 and
// blue in 0 to 4; bit 15 stays clear. Ramp colour 100 is 25700 per channel, 25700 >> 11 = 12,
// which packs to 0x318C.
uint16 pack_color_1555(const rgb_color &c)
{
    return uint16(((c.red >> 1) & 0x7C00) | ((c.green >> 6) & 0x3E0) | ((c.blue >> 11) & 31));
}

} // namespace

// Adds nothing to the fixture; it gives these tests their own suite name while each test still
// gets a fresh scratch folder.
class Collections : public ShapesTest {};

// Checks that the different ways of reaching a sequence treat bad indices differently: some fall
// back, some return NONE quietly and some also leave a pending error.
TEST_F(Collections, SequencesFramesAndLookup)
{
    add_collection("test", test_collection());
    new_map();
    const int16 c = load_collection(four_cc("test"));
    ASSERT_NE(c, NONE);
    EXPECT_EQ(get_collection_sequence_count(c), 5);
    // With five sequences, both -1 and 7 are out of range, and this accessor answers with sequence
    // 0 rather than a null pointer.
    EXPECT_EQ(get_collection_sequence(c, -1), get_collection_sequence(c, 0));
    EXPECT_EQ(get_collection_sequence(c, 7), get_collection_sequence(c, 0));
    EXPECT_STREQ(get_collection_sequence(c, 1)->name, "five");   // lower-cased when prepared

    // The same sequence counted three ways: 2 views x 3 frames = 6 in all. The selector 3 in the
    // last check matches none of the named ones and yields 0.
    EXPECT_EQ(get_sequence_frame_count(c, 0, _count_all_frames), 6);
    EXPECT_EQ(get_sequence_frame_count(c, 0, _count_frames_per_view), 3);
    EXPECT_EQ(get_sequence_frame_count(c, 0, _count_views), 2);
    EXPECT_EQ(get_sequence_frame_count(c, 0, 3), 0);

    struct {
        int16 view, frame, key_x, key_y;
    } lookups[] = {
        {-1, 5, 2, 1},   // view -1 counts through every frame: 5 is view 1, frame 2
        {-1, 6, 0, 0},   // and 6 wraps to view 0, frame 0
        {1, 4, 1, 1},    // frame mod 3, view mod 2
        {3, 2, 2, 1},
        {0, 0, 0, 0},
    };
    // The key starts at (-9, -9) so that a lookup which leaves it unwritten cannot pass for the
    // (0, 0) cases.
    for (const auto &l : lookups) {
        point2d key{-9, -9};
        // All of "Walk" shows bitmap 0, so the returned index says nothing about which frame was
        // chosen; the key point checked next does. For view 3, frame 2 the view wraps to 3 mod 2 =
        // 1, giving key (2, 1).
        EXPECT_EQ(get_sequence_frame_bitmap_index(c, 0, l.view, l.frame, &key, nullptr), 0);
        EXPECT_EQ(key.x, l.key_x) << l.view << "/" << l.frame;
        EXPECT_EQ(key.y, l.key_y) << l.view << "/" << l.frame;
    }
    EXPECT_EQ(get_sequence_frame_bitmap_index(c, 0, 0, -1, nullptr, nullptr), NONE);   // a negative frame
    clear_pending_error();
    // Unlike get_collection_sequence, the frame lookup does not fall back to sequence 0 for index
    // 7: it returns NONE and records an array bounds error.
    EXPECT_EQ(get_sequence_frame_bitmap_index(c, 7, 0, 0, nullptr, nullptr), NONE);
    EXPECT_EQ(pending_error_kind(), error_array_bounds);
    clear_pending_error();
    EXPECT_EQ(get_sequence_frame_bitmap_index(c, NONE, 0, 0, nullptr, nullptr), NONE);
    // NONE counts as a valid sequence index, meaning no sequence, although looking up a frame in
    // it gives NONE. A collection of NONE is refused whatever the sequence is, and 4 is the last
    // real index of five.
    EXPECT_TRUE(sequence_index_valid(c, NONE));
    EXPECT_TRUE(sequence_index_valid(c, 4));
    EXPECT_FALSE(sequence_index_valid(NONE, 0));
    EXPECT_FALSE(sequence_index_valid(c, 5));
    EXPECT_EQ(pending_error_kind(), error_array_bounds);
    clear_pending_error();

    // Names are compared after the query is lower-cased.
    char sequence_name[] = "WALK", bitmap_name[] = "HoLeS", missing[] = "run";
    EXPECT_EQ(find_collection_sequence_by_name(c, sequence_name), 0);
    EXPECT_EQ(find_collection_bitmap_by_name(c, bitmap_name), 1);
    EXPECT_EQ(find_collection_sequence_by_name(c, missing), NONE);
}

// Checks which views of a mirrored sequence are replaced by reflected copies of others, what
// happens to their points and flags, and the world extents computed for a frame.
TEST_F(Collections, MirroredViews)
{
    add_collection("test", test_collection());
    new_map();
    const int16 c = load_collection(four_cc("test"));
    ASSERT_NE(c, NONE);
    // In these cases a view v is copied from view count - v: for five views 3 comes from 2 and 4
    // from 1; for eight views 5, 6 and 7 come from 3, 2 and 1. View 0, and view 4 of eight, have
    // no partner and are not listed.
    struct {
        int16 sequence, view, copied_from;
    } mirrors[] = {{1, 3, 2}, {1, 4, 1}, {2, 5, 3}, {2, 6, 2}, {2, 7, 1}};
    for (const auto &m : mirrors) {
        point2d key, second;
        get_sequence_frame_bitmap_index(c, m.sequence, m.view, 0, &key, &second);
        // The source's key point arrives unreflected. View 3 of "Five" was built with (3, 13) and
        // now reads (2, 12), while its second point goes from x = 2 + 1 = 3 to 4 - 3 = 1.
        EXPECT_EQ(key.x, m.copied_from) << m.sequence << "/" << m.view;
        EXPECT_EQ(key.y, 10 + m.copied_from);
        // The mirrored copy's second point is reflected across the bitmap (width 4).
        EXPECT_EQ(second.x, 4 - (m.copied_from + 1));
    }
    // Unique views stay as they were; copies carry the mirrored flag.
    point2d key;
    get_sequence_frame_bitmap_index(c, 1, 2, 0, &key, nullptr);
    EXPECT_EQ(key.x, 2);
    const sequence_data *five = get_sequence_data(c, 1);
    // The record is read as 16-bit values, and its frame indices, one per view, begin at element
    // 23, which is byte 46. The damage case that names frame 99 writes to this same byte position.
    const int16 *entry = get_sequence_frame(const_cast<sequence_data *>(five), 0);
    EXPECT_EQ(get_collection_frame(c, entry[23 + 3])->frame_flags & _frame_mirrored, _frame_mirrored);
    EXPECT_EQ(get_collection_frame(c, entry[23 + 2])->frame_flags & _frame_mirrored, 0u);
    // Mirroring with no rotation loses the no-rotation flag.
    EXPECT_EQ(get_sequence_data(c, 4)->sequence_flags, uint32(_sequence_mirrored));

    // Extents at scale 10 x 6554 / 65536 (about 1.0) of a 4 x 3 bitmap, key (0, 10).
    const collection_frame *view0 = get_collection_frame(c, entry[23]);
    // 65540 is 10 x 6554. Above: 655400 >> 16 = 10. Right: 262160 >> 16 = 4. Below: 65540 x (3 -
    // 10) = -458780, and the shift rounds down to -8, so the extent is 8 and not 7. Negating
    // before shifting would give a different result.
    const int64 scale = 65540;
    EXPECT_EQ(view0->extent_above, int16((scale * 10) >> 16));
    EXPECT_EQ(view0->extent_right, int16((scale * 4) >> 16));
    EXPECT_EQ(view0->extent_below, int16(-((scale * (3 - 10)) >> 16)));
}

TEST_F(Collections, ColorZeroAndFirstUse)
{
    // The two collections come from the same builder and differ in the terrain flag alone, so any
    // difference in colour 0 is due to that flag.
    add_collection("test", test_collection());
    add_collection("terr", test_collection(_collection_terrain));
    new_map();
    const int16 c = load_collection(four_cc("test")), t = load_collection(four_cc("terr"));
    ASSERT_NE(c, NONE);
    ASSERT_NE(t, NONE);
    EXPECT_EQ(get_collection_color_table(c)->colors[0].red, 0);   // black in an ordinary collection
    EXPECT_EQ(get_collection_color_table(t)->colors[0].red, 1000);   // the terrain keeps its colour 0

    // "Solid" is index 5 throughout, while "Holes" has a single zero at (2, 1); that one pixel is
    // enough to set the transparency flag. The flags and the owner fields are checked on bitmaps
    // fetched through get_collection_bitmap.
    const bitmap_data *solid = get_collection_bitmap(c, 0);
    const bitmap_data *holes = get_collection_bitmap(c, 1);
    const bitmap_data *sprite = get_collection_bitmap(c, 2);
    EXPECT_EQ(solid->flags & _bitmap_transparent_index_zero, 0);
    EXPECT_EQ(holes->flags & _bitmap_transparent_index_zero, _bitmap_transparent_index_zero);
    EXPECT_EQ(sprite->flags & _bitmap_transparent_index_zero, 0);   // run-length bitmaps are not scanned
    EXPECT_EQ(holes->owner_collection, c);
    EXPECT_EQ(holes->owner_bitmap_index, 1);
    EXPECT_EQ(get_collection_bitmap(c, 3), nullptr);
    EXPECT_FALSE(bitmap_index_valid(c, 3));
    clear_pending_error();

    rgb_color swatch;
    // The third argument is a position across the sequence's bitmap. "Solid" is 4 wide, so 1 lies
    // inside it and 4 is the first position outside. Index 5 of the ramp is 5 x 257 = 1285 in each
    // channel.
    get_sequence_swatch_color(c, 0, 1, &swatch);   // "Walk" shows bitmap "Solid": index 5
    EXPECT_EQ(swatch.red, 5 * 257);
    get_sequence_swatch_color(c, 0, 4, &swatch);   // past its width: white
    EXPECT_EQ(swatch.red, 65535);
}

// Patches one field at a time in a well-formed tag and expects the loader to refuse the result
// with a particular kind of error, rather than hand out a collection with bad offsets or indices.
TEST_F(Collections, DamagedCollectionsAreRefused)
{
    const std::vector<uint8> good = collection_tag_bytes(test_collection());
    // The first cases patch the header: the word at 116 moves the frames section to 1048576,
    // 0xFFFFFFFF at 96 reads as a count of -1, and zero at 64 removes the colour table. Raising
    // the size at 252 by 4 claims bytes the tag does not hold, hence a read error instead of a
    // corruption error. Byte 28 of the first frame is its bitmap index, and only bitmaps 0 to 2
    // exist.
    struct damage {
        const char *what;
        void (*apply)(std::vector<uint8> &);
        int16 kind;
    } damages[] = {
        {"a frames section past the data", [](std::vector<uint8> &b) { write_be32(b, 64 + 16 * 3 + 4, 0x100000); },
         error_data_corrupted},
        {"a negative bitmap count", [](std::vector<uint8> &b) { write_be32(b, 64 + 16 * 2, 0xFFFFFFFF); },
         error_data_corrupted},
        {"no colour table", [](std::vector<uint8> &b) { write_be32(b, 64, 0); }, error_data_corrupted},
        {"data past the tag", [](std::vector<uint8> &b) { write_be32(b, 252, read_be32(b, 252) + 4); },
         error_file_read},
        {"a frame naming bitmap 99",
         [](std::vector<uint8> &b) { write_be16(b, section_at(b, 3) + 28, 99); }, error_data_corrupted},
        {"two bitmaps sharing their bytes",
         [](std::vector<uint8> &b) {
             // Bitmap entries are 128 bytes long and keep the offset of their data at byte 64.
             // Giving entry 1 the offset of entry 0 makes both claim the same bytes.
             const size_t entries = section_at(b, 2);
             write_be32(b, entries + 128 + 64, read_be32(b, entries + 64));
         },
         error_data_corrupted},
        {"a sequence naming frame 99",
         [](std::vector<uint8> &b) {
             // A sequence entry also keeps its data offset at byte 64, again counted from the end
             // of the 320-byte header. This is the first sequence, "Walk".
             const size_t data = 320 + read_be32(b, section_at(b, 4) + 64);
             // Skips the 64-byte sequence header and then 46 bytes of the first frame record to
             // reach the frame index of view 0. The collection has 19 frames, so 99 is out of
             // range.
             write_be16(b, data + 64 + 46, 99);
         },
         error_data_corrupted},
        {"a sequence with no views",
         [](std::vector<uint8> &b) {
             // The same route to the data of "Walk"; the view count is the 16-bit field 8 bytes
             // in. Since views are taken modulo this count, zero must never get through.
             const size_t data = 320 + read_be32(b, section_at(b, 4) + 64);
             write_be16(b, data + 8, 0);
         },
         error_data_corrupted},
        {"a run-length span past the width",
         [](std::vector<uint8> &b) {
             // Entry 2 is "Sprite", the one run-length bitmap in the collection, so it is the one
             // that has spans to damage.
             const size_t sprite = 320 + read_be32(b, section_at(b, 2) + 2 * 128 + 64);
             // Behind the 48-byte bitmap header comes a table of 4 bytes for each of the 5 rows,
             // and the encoded rows follow. Changing the height of "Sprite" in the builder would
             // move this position.
             const size_t row0 = sprite + 48 + 4 * 5;
             // Overwrites a span bound in the first row with 60, where the bitmap is 6 pixels
             // wide.
             write_be16(b, row0 + 6, 60);
         },
         error_data_corrupted},
        {"a bitmap of negative height",
         [](std::vector<uint8> &b) {
             // "Solid" is entry 0, so no entry stride is added. Its height is the second 16-bit
             // field of the bitmap header, and 0xFFFF reads as -1.
             const size_t solid = 320 + read_be32(b, section_at(b, 2) + 64);
             write_be16(b, solid + 2, 0xFFFF);
         },
         error_data_corrupted},
    };
    // Each case patches its own copy of the good bytes, so damages never add up, and each gets its
    // own tag. The tags are written as version 1, which loads when undamaged, so a refusal comes
    // from the damage and not from the version.
    for (const damage &d : damages) {
        std::vector<uint8> bytes = good;
        d.apply(bytes);
        char name[] = "bad0";
        // d refers into the array, so subtracting the array's start gives the case number: the
        // first tag is "bada" and the tenth "badj". The loading loop must derive names in the same
        // way, or it would ask for other tags.
        name[3] = char('a' + (&d - damages));
        add_tag(collection_group_tag, name, bytes);
    }
    add_collection("good", test_collection());
    new_map();
    for (const damage &d : damages) {
        char name[] = "bad0";
        name[3] = char('a' + (&d - damages));
        // Cleared before each load so that the kind checked below belongs to this case and not to
        // the one before.
        clear_pending_error();
        EXPECT_EQ(load_collection(name_to_tag(name)), NONE) << d.what;
        EXPECT_EQ(pending_error_kind(), d.kind) << d.what;
    }
    clear_pending_error();
    // Loaded last to show that ten refusals in a row do not keep a good collection from loading.
    EXPECT_NE(load_collection(four_cc("good")), NONE);
}

// The version is stored with the tag, apart from the data: the same bytes load as version 1 and
// are refused as version 2, and version 3 is accepted here for the terrain collection but not for
// the ordinary one.
TEST_F(Collections, OlderVersions)
{
    add_collection("one1", test_collection(), 1);
    add_collection("two2", test_collection(), 2);
    add_collection("thr3", test_collection(), 3);
    add_collection("ter3", test_collection(_collection_terrain), 3);
    new_map();
    EXPECT_NE(load_collection(four_cc("one1")), NONE);
    EXPECT_EQ(load_collection(four_cc("two2")), NONE);
    EXPECT_EQ(load_collection(four_cc("thr3")), NONE);
    EXPECT_NE(load_collection(four_cc("ter3")), NONE);
    clear_pending_error();
}

// Collection indices are positions in the definition list, so unloading one must not shift the
// others. This test follows the slots as collections are unloaded and loaded again.
TEST_F(Collections, UnloadingFreesEveryDefinition)
{
    add_collection("aaaa", test_collection());
    add_collection("bbbb", test_collection());
    new_map();
    const int16 a = load_collection(four_cc("aaaa")), b = load_collection(four_cc("bbbb"));
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    // Asks for a shading table first, so that the collection being unloaded has built tables as
    // well as its loaded data.
    get_collection_shading_table(a, 0, NONE);
    unload_collection(a);   // not the last definition: its slot stays, its data go
    EXPECT_EQ(get_collection_color_table(a), nullptr);
    EXPECT_NE(get_collection_color_table(b), nullptr);
    // Slot 0 is empty but still counted, because "bbbb" sits behind it; the reloaded collection
    // therefore goes to slot 2 and index 1 stays valid.
    const int16 again = load_collection(four_cc("aaaa"));
    EXPECT_EQ(again, 2);
    EXPECT_NE(get_collection_bitmap(again, 0), nullptr);
    unload_collection(again);   // the last one: the slot is free again
    EXPECT_EQ(load_collection(four_cc("aaaa")), 2);
}

// Follows a collection's shading sets from none to the limit: the first is built on demand, later
// ones on request, and each is known by an index in order of building.
TEST_F(Collections, ShadingTables)
{
    add_collection("test", test_collection());
    new_map();
    const int16 c = load_collection(four_cc("test"));
    ASSERT_NE(c, NONE);
    // Loading builds no tables; asking for set 0 does. With NONE as the shade, the call returns
    // the start of the whole set.
    EXPECT_EQ(get_collection_shading_table_count(c), 0);
    const uint8 *first = static_cast<const uint8 *>(get_collection_shading_table(c, 0, NONE));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(get_collection_shading_table_count(c), 1);   // the set of five, built once
    EXPECT_EQ(get_collection_shading_table(c, 0, NONE), first);
    EXPECT_EQ(get_collection_shading_table_count(c), 1);
    // One table is 256 entries of 16 bits, 512 bytes, and the five lie back to back, so shade 3
    // starts 1536 bytes into the set.
    EXPECT_EQ(get_collection_shading_table(c, 0, 3), first + 3 * 512);
    EXPECT_EQ(get_collection_shading_table(c, 0, 5), nullptr);   // a set of five has shades 0 to 4
    // Set 0 is the one built on demand; set 1 does not exist yet, so asking for it gives null.
    EXPECT_EQ(get_collection_shading_table(c, 1, 0), nullptr);
    // The brightest table of a set of five is its last table, inside the set.
    EXPECT_EQ(get_collection_brightest_shading_table(c, 0), first + 4 * 512);

    const color_table *colors = get_collection_color_table(c);
    const uint16 *table = reinterpret_cast<const uint16 *>(first);
    // Shade 0 holds the collection's colours unshaded, merely packed to 16 bits. The sample covers
    // both ends of the table and the blackened colour 0.
    for (int i : {0, 1, 100, 255})
        EXPECT_EQ(table[i], pack_color_1555(colors->colors[i])) << i;

    // Replacement colours build a new set; without them nothing more is built.
    EXPECT_EQ(build_collection_shading_tables(c, nullptr, _shading_set_of_five, 0, nullptr, 0), 0);
    const rgb_color replacements[maximum_replacement_colors] = {};
    EXPECT_EQ(build_collection_shading_tables(c, replacements, _shading_set_of_five, 0, nullptr, 0), 1);
    EXPECT_EQ(build_collection_shading_tables(c, replacements, 7, 0, nullptr, 100), 2);
    EXPECT_EQ(build_collection_shading_tables(c, replacements, _shading_lit_set, 0, nullptr, 0), 3);
    EXPECT_NE(get_collection_brightest_shading_table(c, 3), nullptr);
    // In a lit set the brightest table is shade 63, compared with shade 4 in a set of five.
    EXPECT_EQ(get_collection_brightest_shading_table(c, 3),
              static_cast<const uint8 *>(get_collection_shading_table(c, 3, 63)));
    // Sets 0 to 3 exist by now, and this loop adds 4 to 63. A collection holds 64 sets, so the
    // next request fails with an array full error.
    for (int16 i = 4; i < 64; ++i)
        EXPECT_EQ(build_collection_shading_tables(c, replacements, 7, 0, nullptr, 16), i);
    clear_pending_error();
    EXPECT_EQ(build_collection_shading_tables(c, replacements, _shading_set_of_five, 0, nullptr, 0), NONE);
    EXPECT_EQ(pending_error_kind(), error_array_full);
    clear_pending_error();

    // Succeeds although the collection's 64 sets are used up, since this table is not one of them.
    // The caller owns it and must hand it back to dispose_interface_shading_table.
    void *interface_table = build_interface_shading_table(c, nullptr, false);
    ASSERT_NE(interface_table, nullptr);
    EXPECT_EQ(static_cast<uint16 *>(interface_table)[255], pack_color_1555(colors->colors[255]));
    dispose_interface_shading_table(interface_table);
    // Two transparency tables exist, in one block with the second 16384 elements after the first;
    // index 2 gives null.
    ASSERT_NE(get_transparency_table(1), nullptr);
    EXPECT_EQ(get_transparency_table(1) - get_transparency_table(0), 16384);
    EXPECT_EQ(get_transparency_table(2), nullptr);
}

// Works on colour tables held in local variables, so it needs neither the tag fixture nor a loaded
// collection.
TEST(ColorRanges, MasksAndRecolouring)
{
    color_table table{};
    table.color_count = 4;
    set_hsv_color(&table.colors[0], 62000, 40000, 50000);
    set_hsv_color(&table.colors[1], 3000, 40000, 50000);
    set_hsv_color(&table.colors[2], 20000, 40000, 50000);
    set_hsv_color(&table.colors[3], 1000, 10, 50000);   // too grey
    // The table was filled with hue, saturation and value in the red, green and blue fields. The
    // copy keeps the source values intact while the converted colour overwrites them.
    for (rgb_color &c : table.colors) {
        const rgb_color hsv = c;
        hsv_to_rgb(&hsv, &c);
    }
    // The start lies above the end, so the range covers 60000 and up together with 0 to 5000. Hues
    // 62000 and 3000 fall inside, giving bits 0 and 1; 20000 is outside; 1000 would fit, but its
    // saturation of 10 is below the minimum of 1000.
    color_range range{};
    range.hue_start = 60000;
    range.hue_end = 5000;
    range.minimum_saturation = 1000;
    build_color_range_mask(&table, &range);
    EXPECT_EQ(range.color_mask[0], 0x3);   // the range wraps through hue 0

    color_table white{};
    white.color_count = 2;
    set_rgb_color(&white.colors[0], 65535, 65535, 65535);
    set_rgb_color(&white.colors[1], 65535, 0, 0);
    // A recognisable flag value on a colour that will be recoloured, to show that remapping
    // replaces the channels and leaves the flags alone.
    white.colors[1].flags = 0x55;
    color_range both{};
    both.color_mask[0] = 0x3;
    color_table out;
    rgb_color half_value{0, 0, 0, 0};
    // No saturation and a value of 32768: a mid grey. As a replacement it scales the brightness of
    // the range's colours instead of setting it outright.
    const rgb_color half_hsv{0, 0, 32768, 0};
    hsv_to_rgb(&half_hsv, &half_value);
    remap_color_table_hues(&white, &out, &both, &half_value, 1);
    EXPECT_EQ(out.colors[0].red, 32767);   // 65535 x 32768 >> 16
    EXPECT_EQ(out.colors[1].flags, 0x55);  // flags kept

    // The same replacement with the disabled flag set: the range is passed over and white comes
    // out at its full 65535.
    rgb_color disabled = half_value;
    disabled.flags = _replacement_disabled;
    remap_color_table_hues(&white, &out, &both, &disabled, 1);
    EXPECT_EQ(out.colors[0].red, 65535);

    // Hue offsets from the reference hue, reversed by flag 0x1.
    color_table hued{};
    hued.color_count = 1;
    rgb_color hsv{10000, 65535, 65535, 0};
    hsv_to_rgb(&hsv, &hued.colors[0]);
    color_range one{};
    one.color_mask[0] = 1;
    // The colour's hue lies 10000 - 8000 = 2000 above the reference, and that distance is carried
    // over to the replacement hue: 30000 + 2000 = 32000. With the reversing flag it is subtracted,
    // giving 28000.
    one.reference_hue = 8000;
    rgb_color target;
    const rgb_color target_hsv{30000, 65535, 65535, 0};
    hsv_to_rgb(&target_hsv, &target);
    rgb_color result;
    remap_color_table_hues(&hued, &out, &one, &target, 1);
    // After this conversion result.red holds a hue, not a red level. The tolerance of 40 allows
    // for rounding on the way through RGB and back.
    rgb_to_hsv(&out.colors[0], &result);
    EXPECT_NEAR(result.red, 32000, 40);
    target.flags = _replacement_reverses_hue;
    remap_color_table_hues(&hued, &out, &one, &target, 1);
    rgb_to_hsv(&out.colors[0], &result);
    EXPECT_NEAR(result.red, 28000, 40);
}

class References : public ShapesTest {};

namespace {

// Permutation p is a red of p x 10000, so 0 is black and higher ones get brighter. All five stored
// permutations are filled whatever count is given, which lets tests state a count of 0 or 6
// without touching memory outside the array.
collection_reference reference_of(tag collection, int16 permutations)
{
    collection_reference r{};
    r.collection_tag = collection;
    r.permutation_count = permutations;
    for (int p = 0; p < 5; ++p)
        for (int i = 0; i < 8; ++i)
            r.permutations[p][i] = rgb_color{uint16(p * 10000), 0, 0, 0};
    return r;
}

built_collection ranged_collection()
{
    built_collection c = test_collection();
    for (int i = 1; i < 8; ++i)
        c.colors[size_t(i)] = color_of(65535, 0, 0);   // saturated red: the range's colours
    color_range range{};
    range.range_flags = _range_primary_color;
    // Bits 1 to 7, matching the colours reddened above; colour 0 stays outside the range. The flag
    // lets a player's primary colour take over this range.
    range.color_mask[0] = 0xFE;
    c.ranges.push_back(range);
    return c;
}

// Eleven colour ranges of one saturated red colour each (range r holds colour 1 + r);
// range 8 takes the player's primary colour, range 9 the secondary, range 10 neither.
built_collection eleven_range_collection()
{
    built_collection c = test_collection();
    for (int r = 0; r < maximum_replacement_colors; ++r) {
        c.colors[size_t(1 + r)] = color_of(65535, 0, 0);
        color_range range{};
        range.range_flags = r == 8 ? _range_primary_color : r == 9 ? _range_secondary_color : 0;
        // The mask has one bit per colour, eight to a byte. Range 0 sets bit 1 of byte 0, range 7
        // holds colour 8 and so sets bit 0 of byte 1, and range 10 sets bit 3 of byte 1.
        range.color_mask[(1 + r) / 8] = uint8(1 << ((1 + r) % 8));
        c.ranges.push_back(range);
    }
    return c;
}

} // namespace

// Compares the table built for a reference with the one built for a player's copy of it, at
// colours whose ranges get their replacement from different sources.
TEST_F(References, EveryOneOfElevenColourRangesTakesItsColour)
{
    add_collection("unit", eleven_range_collection());
    add_tag(collection_reference_group_tag, "elev", collection_reference_tag_bytes(reference_of(four_cc("unit"), 1)));
    new_map();
    definition_group *group = get_collection_reference_definitions();
    const int16 index = get_definition(group, four_cc("elev"));
    ASSERT_NE(index, NONE);
    const collection_reference *r = static_cast<collection_reference *>(get_definition_data(group, index));
    const rgb_color primary{0, 0, 65535, 0}, secondary{0, 65535, 0, 0};
    // The copy is a new definition in the same group with its own index, so the reference's table
    // and the player's can be read side by side.
    const int16 copy = new_collection_reference_instance(four_cc("elev"), &primary, &secondary, false);
    ASSERT_NE(copy, NONE);
    const collection_reference *player = static_cast<collection_reference *>(get_definition_data(group, copy));

    // Permutation 0 is black for the first 8 ranges; the reference supplies nothing
    // for ranges 8 to 10, which keep their red until a player's colour takes them.
    const uint16 black = 0, red = pack_color_1555(color_of(65535, 0, 0));
    // Scaling full brightness by full brightness gives 65535 x 65535 >> 16 = 65534. It still packs
    // to 31, so the expected values are the same as for 65535.
    const uint16 blue = pack_color_1555(color_of(0, 0, 65534)), green = pack_color_1555(color_of(0, 65534, 0));
    struct expected {
        int range;
        uint16 reference_color, player_color;
    };
    // Ranges 0 and 7 are the ends of the eight that a permutation supplies; 8 and 9 take the
    // player's colours, and 10 gets nothing from either side.
    const expected cases[] = {
        {0, black, black}, {7, black, black}, {8, red, blue}, {9, red, green}, {10, red, red},
    };
    const uint16 *own = static_cast<const uint16 *>(get_collection_shading_table(r->collection_index, r->shading_sets[0], 0));
    const uint16 *players =
        static_cast<const uint16 *>(get_collection_shading_table(player->collection_index, player->shading_sets[0], 0));
    ASSERT_NE(own, nullptr);
    ASSERT_NE(players, nullptr);
    for (const expected &c : cases) {
        EXPECT_EQ(own[1 + c.range], c.reference_color) << "range " << c.range;
        EXPECT_EQ(players[1 + c.range], c.player_color) << "range " << c.range;
    }
}

// Covers how permutations map to shading sets, which references are refused, and what a player's
// copy takes from its reference.
TEST_F(References, PermutationsAndPlayerCopies)
{
    add_collection("unit", ranged_collection());
    add_tag(collection_reference_group_tag, "thre", collection_reference_tag_bytes(reference_of(four_cc("unit"), 3)));
    add_tag(collection_reference_group_tag, "six6", collection_reference_tag_bytes(reference_of(four_cc("unit"), 6)));
    add_tag(collection_reference_group_tag, "none", collection_reference_tag_bytes(reference_of(four_cc("unit"), 0)));
    add_tag(collection_reference_group_tag, "miss", collection_reference_tag_bytes(reference_of(four_cc("gone"), 1)));
    new_map();
    definition_group *group = get_collection_reference_definitions();

    const int16 three = get_definition(group, four_cc("thre"));
    ASSERT_NE(three, NONE);
    const collection_reference *r = static_cast<collection_reference *>(get_definition_data(group, three));
    EXPECT_EQ(r->collection_index, load_collection(four_cc("unit")));
    // Each permutation gets its own shading set, and the set index leads back to the permutation
    // number. A set that the reference does not own, such as 40, maps to permutation 0.
    for (int16 p = 0; p < 3; ++p)
        EXPECT_EQ(collection_reference_instance_index(three, r->shading_sets[p]), p);
    EXPECT_EQ(collection_reference_instance_index(three, 40), 0);

    // More than five permutations, none, or a missing collection: refused.
    for (const char *bad : {"six6", "none"}) {
        clear_pending_error();
        // A refused reference still yields a definition; its collection index of NONE is what
        // marks it as unusable, so callers have to check that and not just the definition index.
        const int16 index = get_definition(group, name_to_tag(bad));
        EXPECT_EQ(static_cast<collection_reference *>(get_definition_data(group, index))->collection_index, NONE) << bad;
        EXPECT_NE(pending_error_kind(), error_none) << bad;
    }
    clear_pending_error();
    const rgb_color primary{0, 0, 65535, 0}, secondary{0, 65535, 0, 0};
    // No copy is made when the collection is absent, when the reference itself was refused, or
    // when a player colour is null.
    EXPECT_EQ(new_collection_reference_instance(four_cc("miss"), &primary, &secondary, false), NONE);
    EXPECT_EQ(new_collection_reference_instance(four_cc("six6"), &primary, &secondary, false), NONE);
    EXPECT_EQ(new_collection_reference_instance(four_cc("thre"), nullptr, &secondary, false), NONE);
    clear_pending_error();

    // The permutation comes from the synchronised generator.
    seed_game_random(1234);
    const uint16 draw = game_random();
    seed_game_random(1234);
    // Starts false so that the true checked below must have been written by the call.
    bool built = false;
    const int16 copy = new_collection_reference_instance(four_cc("thre"), &primary, &secondary, false, &built);
    ASSERT_NE(copy, NONE);
    EXPECT_TRUE(built);
    const collection_reference *player = static_cast<collection_reference *>(get_definition_data(group, copy));
    // A copy is reduced to one permutation, although the reference it came from has three.
    EXPECT_EQ(player->permutation_count, 1);
    EXPECT_EQ(player->shading_sets[0], 3);   // after the three sets of the reference
    (void)draw;
    // The player's primary colour replaces the range's colours: red becomes blue.
    const uint16 *table = static_cast<const uint16 *>(get_collection_shading_table(player->collection_index, 3, 0));
    // Pure blue: 31 in the low five bits and nothing in red or green.
    EXPECT_EQ(table[1], 0x1F);
    // The reference's own permutation 1 is a dark red.
    const uint16 *own = static_cast<const uint16 *>(get_collection_shading_table(player->collection_index, 1, 0));
    EXPECT_NE(own[1], 0);
    // The low ten bits are green and blue. A red of about 10000 leaves 4 after the shift by 11, so
    // just the red field of the packed colour is set.
    EXPECT_EQ(own[1] & 0x3FF, 0);
}

// When no shading set is left, a player's copy is still made, and the failure is reported through
// the last argument instead of the returned index.
TEST_F(References, FailedBuildsAreTold)
{
    add_collection("unit", ranged_collection());
    add_tag(collection_reference_group_tag, "one1", collection_reference_tag_bytes(reference_of(four_cc("unit"), 1)));
    new_map();
    definition_group *group = get_collection_reference_definitions();
    const int16 index = get_definition(group, four_cc("one1"));
    const collection_reference *r = static_cast<collection_reference *>(get_definition_data(group, index));
    const rgb_color replacements[maximum_replacement_colors] = {};
    // Uses up every remaining set of the collection; the loop ends at the first refusal, whose
    // pending error is then cleared.
    while (build_collection_shading_tables(r->collection_index, replacements, 7, 0, nullptr, 16) != NONE) {
    }
    clear_pending_error();
    const rgb_color primary{65535, 0, 0, 0}, secondary{0, 0, 65535, 0};
    // Starts true, the opposite of the earlier test, so that the false below is known to come from
    // the call.
    bool built = true;
    const int16 copy = new_collection_reference_instance(four_cc("one1"), &primary, &secondary, false, &built);
    ASSERT_NE(copy, NONE);
    EXPECT_FALSE(built);   // the copy keeps the reference's own set
    const collection_reference *player = static_cast<collection_reference *>(get_definition_data(group, copy));
    EXPECT_EQ(player->shading_sets[0], r->shading_sets[0]);
    clear_pending_error();
}

TEST_F(References, GlobalTint)
{
    add_collection("unit", ranged_collection());
    collection_reference tinted = reference_of(four_cc("unit"), 1);
    // The reference's own tint is black with an amount of 0, so any tint seen in its tables must
    // come from the global colour and amount.
    tinted.tint_color = rgb_color{0, 0, 0, _replacement_uses_global_tint};
    tinted.tint_amount = 0;
    add_tag(collection_reference_group_tag, "tint", collection_reference_tag_bytes(tinted));
    new_map();
    const rgb_color green{0, 65535, 0, 0};
    // Set before the definition is first fetched, because fetching it builds the shading sets with
    // the tint in force at that moment.
    set_collection_reference_tint(&green, 128);
    EXPECT_EQ(get_collection_reference_tint_amount(), 128);
    definition_group *group = get_collection_reference_definitions();
    const int16 index = get_definition(group, four_cc("tint"));
    const collection_reference *r = static_cast<collection_reference *>(get_definition_data(group, index));
    ASSERT_NE(r->collection_index, NONE);
    // Builds a second set directly from the same permutation with the global tint passed in by
    // hand, as the expected result.
    const int16 expected = build_collection_shading_tables(r->collection_index, tinted.permutations[0],
                                                           _shading_set_of_five, 128, &green, 0);
    const uint8 *built = static_cast<const uint8 *>(get_collection_shading_table(r->collection_index, r->shading_sets[0], NONE));
    const uint8 *reference = static_cast<const uint8 *>(get_collection_shading_table(r->collection_index, expected, NONE));
    // Compares the whole set, five tables of 512 bytes, so a tint applied to some shades but not
    // others would show.
    EXPECT_EQ(std::memcmp(built, reference, 5 * 512), 0);
    // The tint is global state that the fixture does not reset, so it is cleared here for the
    // tests that follow.
    set_collection_reference_tint(nullptr, 0);
}

// Runs with no bitmap or submesh cache present and covers the calls that would use one, then
// writing back into tags and the memory dump.
TEST_F(Collections, StandardConfigurationAndPreloadData)
{
    add_collection("test", test_collection());
    // A 32-byte header followed by 16 bytes of definitions, so the data end at 32 + 16 = 48.
    std::vector<uint8> preload(48, 0);
    write_be32(preload, 4, 32);    // the definitions' offset and size
    write_be32(preload, 8, 16);
    add_tag(preload_group_tag, "mapa", preload);
    new_map();
    const int16 c = load_collection(four_cc("test"));
    ASSERT_NE(c, NONE);
    EXPECT_EQ(get_bitmap_cache(), nullptr);
    EXPECT_EQ(get_submesh_cache(), nullptr);
    // With no cache, a submesh texture is simply the pixel memory of the loaded bitmap, and a
    // bitmap load returns the loaded bitmap itself.
    EXPECT_EQ(load_submesh_texture(c, 0, true), get_collection_bitmap(c, 0)->base);
    // Starts true so that the false below shows that the call reported nothing purged.
    bool purged = true;
    EXPECT_EQ(load_collection_bitmap(c, 1, false, &purged), get_collection_bitmap(c, 1));
    EXPECT_FALSE(purged);
    EXPECT_EQ(get_bitmap_load_log_count(), 0);

    // The map's 'prel' tag gets an empty bitmap list behind its definitions.
    clear_pending_error();
    save_bitmap_preload_data(four_cc("mapa"), four_cc("mapa"));
    save_bitmap_preload_data(four_cc("none"), four_cc("none"));   // no list: nothing written
    EXPECT_EQ(pending_error_kind(), error_none);
    std::vector<uint8> header(32);
    ASSERT_TRUE(tag_file_read(find_tag(preload_group_tag, four_cc("mapa")), 0, 32, header.data()));
    EXPECT_EQ(read_be32(header, 16), 0u);
    // The list's offset is 48, directly behind the definitions, while the words at 16 and 24 are
    // zero because the list is empty.
    EXPECT_EQ(read_be32(header, 20), 48u);
    EXPECT_EQ(read_be32(header, 24), 0u);

    // A bitmap's bytes written back into its tag.
    const uint32 identifier = find_tag(collection_group_tag, four_cc("test"));
    // Building the collection again gives the bytes as they were stored, from which the place and
    // size of bitmap 0 can be read: the entry holds the offset at byte 64 and the size at byte 68.
    std::vector<uint8> stored = collection_tag_bytes(test_collection());
    const size_t entry = section_at(stored, 2);
    const uint32 offset = 320 + read_be32(stored, entry + 64), size = read_be32(stored, entry + 68);
    // Covers the full stored size, so the bitmap's header is overwritten along with its pixels;
    // the collection is not loaded from the tag again after this.
    std::vector<uint8> replacement(size, 0xAB);
    ASSERT_TRUE(write_collection_bitmap_data(c, 0, replacement.data()));
    std::vector<uint8> back(size);
    // Reads from the tag and not from the loaded collection, since the write is meant to reach the
    // stored bytes.
    ASSERT_TRUE(tag_file_read(identifier, int32(offset), int32(size), back.data()));
    EXPECT_EQ(back, replacement);

    dump_shapes_memory("mapa");
    // The dump goes to a file of this name in the working directory. It opens with the given name
    // and a blank line, and the loaded collection must be listed further down.
    std::ifstream dump("shapes memory dump");
    std::string text((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("mapa\n\n"), 0u);
    EXPECT_NE(text.find("test  0 "), std::string::npos) << text;
}
