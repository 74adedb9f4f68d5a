// Loading meshes from tags: the header and its conversions, the section checks, the
// loaded sections, the blank writer and saving, markers, media and ground marks.
#include "world/mesh_tag_fixture.h"

#include "cseries/errors.h"
#include "tag_files/tag_file_plugins.h"

namespace mesh_test {
namespace {

TEST_F(MeshTagTest, LoadsALevelWithItsSections)
{
    built_mesh level = small_level();
    add_mesh("pool", level);
    ASSERT_TRUE(load_mesh(four_cc("pool")));
    // The header counts submeshes of 32 x 32 cells, so 2 x 1 of them become a grid of 64 x 32
    // cells.
    EXPECT_EQ(mesh_width, 64);
    EXPECT_EQ(mesh_height, 32);
    EXPECT_EQ(mesh_submesh_columns, 2);
    const mesh_header *h = get_mesh_header();
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->landscape_collection_index, NONE);
    EXPECT_NE(h->media_index, NONE);
    EXPECT_EQ(h->text_list_index, NONE);
    EXPECT_EQ(h->ambient_sound_index, NONE);
    EXPECT_EQ(h->cells_address, 0u);
    // The mask keeps bits 8 to 12, so an extra bit set there fails the comparison as well, while
    // the low byte is left out of it.
    EXPECT_EQ(get_mesh_cell(12, 12)->flags & 0x1F00, _cell_media_first | _cell_media_second | _cell_touches_media |
                                                       _cell_surrounded_by_media);
    // At 512 units a cell the first point lies in cell (12, 12), inside the pool, and the second
    // in cell (3, 3). The surface height is therefore the media's 150 for one and the ground's 100
    // for the other.
    const world_point2d in_pool = {12 * 512 + 100, 12 * 512 + 100}, dry = {2000, 2000};
    EXPECT_EQ(get_mesh_height_at_point(&in_pool, _height_surface), 150);
    EXPECT_EQ(get_mesh_height_at_point(&dry, _height_surface), 100);
    int32 count;
    const marker_data *markers = get_markers(&count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(markers[1].type, _marker_model);
    EXPECT_EQ(markers[1].user_data[0], 0x12);   // a 16-bit user field, stored and read back
    EXPECT_EQ(get_marker_palette_entry(_marker_unit, 1)->definition_tag, four_cc("unt2"));
    // The unit palette has two entries, so index 2 is the first one past its end and gives null.
    EXPECT_EQ(get_marker_palette_entry(_marker_unit, 2), nullptr);
    int32 size;
    EXPECT_EQ(get_mesh_map_actions(&size) != nullptr, true);
    EXPECT_EQ(size, 8);
    // A mesh storing no LOD data gets its own, the same as a recomputation.
    std::vector<uint16> expected(32 * 16);
    // Computes the LOD afresh from the loaded cells and compares it with what the load stored.
    compute_mesh_lod(expected.data());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), get_mesh_lod_data()));
    EXPECT_EQ(get_mesh_cell(0, 0)->height, 100);   // not overwritten by the LOD
}

TEST_F(MeshTagTest, OlderHeadersAreConvertedAndTooOldOnesRefused)
{
    built_mesh level = small_level();
    // These fields get values that stand out, so that a conversion which replaces a field can be
    // told from one that leaves it alone.
    level.header.particle_system_tag = four_cc("junk");
    level.header.darkening_amount = 99;
    level.header.hint_list_tag = four_cc("junk");
    level.header.added_in_version_10[5] = 9;
    struct version_case {
        int16 version;
        // Versions up to 7 have their darkening amount replaced with 230, and from 8 on the stored
        // 99 is kept. Versions 4 and 12 lie outside the accepted range.
        bool loads;
        int16 darkening;
    } cases[] = {{5, true, 230}, {7, true, 230}, {8, true, 99}, {10, true, 99}, {4, false, 0}, {12, false, 0}};
    for (const version_case &c : cases) {
        start_map();
        char name[16];
        std::snprintf(name, sizeof name, "ve%02d", c.version);
        add_mesh(name, level, c.version);
        clear_pending_error();
        EXPECT_EQ(load_mesh(name_to_local_tag(name)), c.loads) << c.version;
        if (!c.loads) {
            // A wrong version must be reported as such and not as damaged data. There is no header
            // to look at afterwards, so the case ends here.
            EXPECT_EQ(pending_error_kind(), error_data_version) << c.version;
            continue;
        }
        const mesh_header *h = get_mesh_header();
        EXPECT_EQ(h->darkening_amount, c.darkening) << c.version;
        // Each field has its own limit: the particle system tag survives from version 6 on, and
        // the field below from version 10 on. The hint list tag is cleared in all the versions
        // that load here.
        EXPECT_EQ(h->particle_system_tag, c.version <= 5 ? tag(NONE) : four_cc("junk")) << c.version;
        EXPECT_EQ(h->hint_list_tag, tag(NONE)) << c.version;
        EXPECT_EQ(h->added_in_version_10[5], c.version <= 9 ? 0 : 9) << c.version;
        EXPECT_EQ(h->unread4[0], -1);
        if (c.version <= 7) {
            EXPECT_EQ(h->brightening_color[1], 41287);
        }
    }
}

TEST_F(MeshTagTest, AMissingTitleListFailsTheLoad)
{
    built_mesh level = small_level();
    // A tag that is named but cannot be found fails the whole load. This differs from naming none,
    // which leaves the index at NONE.
    level.header.text_list_tag = four_cc("gone");
    add_mesh("nolt", level);
    EXPECT_FALSE(load_mesh(four_cc("nolt")));
    start_map();
    add_string_list("titl", {"1. The Pool", "Somewhere wet"});
    level.header.text_list_tag = four_cc("titl");
    add_mesh("titl", level);
    ASSERT_TRUE(load_mesh(four_cc("titl")));
    EXPECT_NE(get_mesh_header()->text_list_index, NONE);
    char name[64] = {};
    // The level's name is the first string of its title list; the second one is not part of it.
    ASSERT_TRUE(get_mesh_entry_name(find_tag(mesh_group_tag, four_cc("titl")), name));
    EXPECT_STREQ(name, "1. The Pool");
    mesh_header header;
    ASSERT_TRUE(read_mesh_header(four_cc("titl"), &header));
    // The header gives the width in submeshes, so this is 2, where mesh_width would be 64 cells.
    EXPECT_EQ(header.width, 2);
    EXPECT_FALSE(read_mesh_header(four_cc("none"), &header));
}

TEST_F(MeshTagTest, DamagedSectionsAreRefused)
{
    // Each case overwrites one field in an otherwise good tag. The offset counts bytes from the
    // start of the header, and small chooses between a 16-bit and a 32-bit write, since the wrong
    // width would also hit a neighbouring field.
    struct damage {
        const char *what;
        int32 offset;   // in the header
        int32 value;    // a 32-bit field, or a 16-bit one when small is set
        bool small;
    } cases[] = {
        {"width 0", 8, 0, true},
        {"width 256", 8, 256, true},
        {"cells size", 16, 64 * 32 * 12 - 12, false},
        {"cells past the block", 12, 1 << 20, false},
        {"palette count", 36, 4, false},
        {"markers count", 52, 1, false},
        {"connectors count", 284, 1, false},
        {"LOD size", 208, 6, false},
        {"map actions past the block", 136, 1 << 20, false},
        {"coverage cut short", 196, 200, false},
        {"data size past the tag", 28, 1 << 24, false},
        {"negative palette offset", 40, -32, false},
    };
    const std::vector<uint8> good = mesh_tag_bytes(small_level());
    int32 n = 0;
    for (const damage &d : cases) {
        start_map();
        // Each case damages its own copy of the good bytes, so exactly one field is wrong at a
        // time.
        std::vector<uint8> bytes = good;
        // Tags are stored big endian, so the value has to be written in that order whatever the
        // machine uses.
        if (d.small)
            write_big_endian<int16>(bytes.data() + d.offset, int16(d.value));
        else
            write_big_endian<int32>(bytes.data() + d.offset, d.value);
        char name[8];
        std::snprintf(name, sizeof name, "dm%02d", n++);
        add_tag(mesh_group_tag, name, bytes, 11);
        // An error left from the case before would satisfy the check on the kind below, so it is
        // cleared first.
        clear_pending_error();
        EXPECT_FALSE(load_mesh(name_to_local_tag(name))) << d.what;
        EXPECT_EQ(pending_error_kind(), error_data_corrupted) << d.what;
        // A refused mesh must leave nothing half loaded behind.
        EXPECT_FALSE(mesh_is_loaded()) << d.what;
    }
    // A marker of an unknown type.
    start_map();
    built_mesh level = small_level();
    level.markers[2].type = 12;
    add_mesh("badm", level);
    clear_pending_error();
    EXPECT_FALSE(load_mesh(four_cc("badm")));
    EXPECT_EQ(pending_error_kind(), error_data_corrupted);
}

TEST_F(MeshTagTest, ABlankMeshIsWrittenIntoItsTagAndLoads)
{
    add_collection("blan", landscape_collection(1, 1));
    // The tag starts with 16 bytes that are no valid mesh. Writing replaces them and gives the tag
    // a new size.
    add_tag(mesh_group_tag, "blan", std::vector<uint8>(16, 0), 11);
    ASSERT_TRUE(write_mesh_file(four_cc("blan"), media_tag, 1, 1));
    const uint32 identifier = find_tag(mesh_group_tag, four_cc("blan"));
    // 1024 bytes of header are followed by 32 * 32 cells of 12 bytes each, which is 12288.
    EXPECT_EQ(get_tag_size(identifier), 1024 + 12288);
    const std::vector<uint8> bytes = tag_bytes(mesh_group_tag, four_cc("blan"));
    EXPECT_EQ(read_big_endian<uint32>(bytes.data()), four_cc("blan"));
    // The cells begin right after the header, and the 16-bit flags stand 4 bytes into a cell. This
    // reads those of the first cell.
    EXPECT_EQ(read_big_endian<uint16>(bytes.data() + 1024 + 4), 0x0066);
    EXPECT_EQ(read_big_endian<uint32>(bytes.data() + 68), four_cc("gras"));
    ASSERT_TRUE(load_mesh(four_cc("blan")));
    EXPECT_EQ(get_mesh_cell(31, 31)->flags & 0xFF, 0x66);
    ASSERT_NE(get_mesh_lod_data(), nullptr);
    EXPECT_EQ(get_mesh_lod_data()[0], 0xF0);
    EXPECT_EQ(get_mesh_cell(0, 0)->height, 0);
    // Writing another blank mesh leaves the loaded one's cells alone.
    add_tag(mesh_group_tag, "oth1", std::vector<uint8>(16, 0), 11);
    get_mesh_cell(3, 3)->height = 77;
    ASSERT_TRUE(write_mesh_file(four_cc("oth1"), media_tag, 1, 1));
    EXPECT_EQ(get_mesh_cell(3, 3)->height, 77);
    // A mesh with no columns is refused.
    EXPECT_FALSE(write_mesh_file(four_cc("oth1"), media_tag, 0, 1));
}

TEST_F(MeshTagTest, SavingWritesTheSameBytesWithBurnsCleared)
{
    built_mesh level = small_level();
    // As the builder stores them: derived flags, normals, LOD and identifiers in place.
    use_mesh_grid(level.cells.data(), 2, 1, nullptr);
    recompute_mesh_cell_flags(0, 0, 64, 32);
    level.lod.assign(32 * 16, 0);
    compute_mesh_lod(level.lod.data());
    release_mesh_grid();
    // The markers carry their identifiers already, so initialize_markers_for_new_map has nothing
    // to hand out and the saved bytes can equal the written ones.
    level.markers = {marker(_marker_model, 1000), marker(_marker_unit, 1000), marker(_marker_unit, 1001)};
    const std::vector<uint8> written = mesh_tag_bytes(level);
    add_tag(mesh_group_tag, "save", written, 11);
    ASSERT_TRUE(load_mesh(four_cc("save")));
    initialize_markers_for_new_map();
    // Burns the cell after the load. The saved bytes are compared with the ones from before, so
    // the save has to drop this flag.
    get_mesh_cell(5, 5)->flags |= _cell_burned;
    ASSERT_TRUE(save_mesh());
    const std::vector<uint8> saved = tag_bytes(mesh_group_tag, four_cc("save"));
    // The sizes must agree before the loop, which indexes both blocks with one counter.
    ASSERT_EQ(saved.size(), written.size());
    // The run-time indices other than the landscape's and the media's are written as
    // they stand.
    for (size_t i = 0; i < saved.size(); ++i) {
        // Leaves out bytes 994 to 999, 1002 to 1003 and 1006 to 1007. The bytes between them are
        // still compared.
        const bool runtime_index = (i >= 994 && i < 1000) || (i >= 1002 && i < 1004) || (i >= 1006 && i < 1008);
        if (!runtime_index) {
            ASSERT_EQ(saved[i], written[i]) << "byte " << i;
        }
    }
}

// When the map actions cannot be collected (memory ran out), the save fails before a
// byte is written: the tag keeps its previous contents, script and all.
TEST_F(MeshTagTest, ASaveWhoseMapActionsCannotBeCollectedFailsAndKeepsTheTag)
{
    built_mesh level = small_level();
    // The marker has no identifier yet and gets one below. A save that did write would therefore
    // change the tag, and the final comparison would notice.
    level.markers = {marker(_marker_scenery)};
    const std::vector<uint8> written = mesh_tag_bytes(level);
    add_tag(mesh_group_tag, "keep", written, 10);
    ASSERT_TRUE(load_mesh(four_cc("keep")));
    initialize_markers_for_new_map();
    mesh_hooks &hooks = get_mesh_hooks();
    // The original hook is kept and put back before the test ends, because the hooks are shared
    // with the other tests.
    const auto collect = hooks.write_map_actions;
    // Stands for a failed collection: a null block, with the count and the size both 0.
    hooks.write_map_actions = [](int32 *count, int32 *size) -> void * {
        *count = *size = 0;
        return nullptr;
    };
    clear_pending_error();
    EXPECT_FALSE(save_mesh());
    EXPECT_EQ(pending_error_kind(), error_file_write);
    clear_pending_error();
    hooks.write_map_actions = collect;
    EXPECT_EQ(tag_bytes(mesh_group_tag, four_cc("keep")), written);
}

TEST_F(MeshTagTest, MarkersGetIdentifiersPerTypeStepsOverUsedOnesAndSort)
{
    built_mesh level = small_level();
    level.markers = {marker(_marker_scenery), marker(_marker_scenery), marker(_marker_scenery, 1005),
                     marker(_marker_unit), marker(_marker_model, 1000), marker(_marker_model),
                     marker(_marker_model_animation), marker(_marker_observer)};
    add_mesh("mark", level);
    ASSERT_TRUE(load_mesh(four_cc("mark")));
    initialize_markers_for_new_map();
    int32 count;
    marker_data *m = get_markers(&count);
    ASSERT_EQ(count, 8);
    // Numbering starts at 1000 for each type separately, and identifiers already set are kept. The
    // scenery markers get 1000 and 1001 beside the fixed 1005, and the second model steps over the
    // 1000 in use and takes 1001.
    const int16 expected[] = {1000, 1001, 1005, 1000, 1000, 1001, 1000, 1000};
    for (int32 i = 0; i < count; ++i)
        EXPECT_EQ(m[i].identifier, expected[i]) << i;
    EXPECT_EQ(find_marker_by_identifier(_marker_scenery, 1005), &m[2]);
    EXPECT_EQ(count_markers(_marker_model), 2);
    EXPECT_EQ(count_marker_palette_entries(_marker_unit), 2);

    marker_iterator iterator;
    // NONE in all three filters matches each marker, so the walk visits all 8.
    initialize_marker_iterator(&iterator, NONE, NONE, NONE);
    int32 seen = 0;
    while (get_next_marker(&iterator))
        ++seen;
    EXPECT_EQ(seen, 8);
    initialize_marker_iterator(&iterator, _marker_scenery, NONE, NONE);
    EXPECT_EQ(get_next_marker(&iterator), &m[0]);
    EXPECT_EQ(iterator.current, 0);
    marker_palette_iterator palette_iterator;
    initialize_marker_palette_iterator(&palette_iterator, _marker_unit, four_cc("unt2"));
    EXPECT_EQ(get_next_marker_palette_entry(&palette_iterator)->definition_tag, four_cc("unt2"));
    EXPECT_EQ(palette_iterator.count, 1);
    // The filter on the tag leaves a single entry of the palette, after which the iterator gives
    // null.
    EXPECT_EQ(get_next_marker_palette_entry(&palette_iterator), nullptr);

    // Placement runs each type's procedures; the types' instances are removed by theirs.
    static int32 placed;
    placed = 0;
    // Numbers the instances in the order of placement, so the second scenery marker gets instance
    // 2, which the search below relies on. The counter is static because the lambda captures
    // nothing.
    get_marker_type_hooks().new_scenery = [](marker_data *marker) {
        marker->instance = int16(++placed);
        return marker->instance;
    };
    place_map_markers();
    reset_marker_type_hooks();
    EXPECT_EQ(placed, 3);
    EXPECT_EQ(find_marker_by_instance(_marker_scenery, 2), &m[1]);
    // No procedure was set for units here, so placing the map leaves this marker without an
    // instance.
    EXPECT_EQ(m[3].instance, NONE);

    sort_markers();
    EXPECT_EQ(m[0].type, _marker_model_animation);
    EXPECT_EQ(m[count - 1].type, _marker_observer);
    // Sorting goes by type from the highest to the lowest, so neighbours of the same type are
    // allowed.
    for (int32 i = 1; i < count; ++i)
        EXPECT_GE(m[i - 1].type, m[i].type);
}

TEST_F(MeshTagTest, AZeroBesideAUsedFirstIdentifierTakesTheNext)
{
    built_mesh level = small_level();
    // The first identifier, 1000, is taken by the marker before it, so the one without an
    // identifier gets 1001.
    level.markers = {marker(_marker_unit, 1000), marker(_marker_unit)};
    add_mesh("next", level);
    ASSERT_TRUE(load_mesh(four_cc("next")));
    initialize_markers_for_new_map();
    int32 count;
    EXPECT_EQ(get_markers(&count)[1].identifier, 1001);
}

struct effect_log {
    int32 groups = 0;
    int32 added = 0;
};
// The media hooks below capture nothing, so they count into this shared log. Each test and case
// has to clear it before loading a mesh, because the group is made during the load.
effect_log effects;

TEST_F(MeshTagTest, MediaEffectsTryPerFullyCoveredCell)
{
    media_hooks &procedures = get_media_hooks();
    // Any tag resolves to definition 3, and the group made from it is always 5, so the next hook
    // can check that particles go into the group created at load.
    procedures.get_local_projectile_group_definition = [](tag) { return int16(3); };
    procedures.new_local_projectile_group = [](int16, const world_point3d *) {
        ++effects.groups;
        return int16(5);
    };
    procedures.add_local_projectile = [](int16 group, const world_point3d *p) {
        EXPECT_EQ(group, 5);
        // The effects must appear at the height of the media's surface, 150, and not on the ground
        // beneath it.
        EXPECT_EQ(p->z, 150);
        ++effects.added;
    };
    struct chance_case {
        uint16 chance;
        int16 tries;
        bool some;
        bool all;
    } cases[] = {{0, 1, false, false}, {65535, 3, true, false}, {30000, 2, true, false}};
    int32 n = 0;
    for (const chance_case &c : cases) {
        start_map();
        media_definition media = default_media_definition(water_reference_tag);
        media.local_projectile_group_tag = four_cc("ripl");
        media.effect_chance = c.chance;
        media.effect_tries = c.tries;
        char name[8];
        std::snprintf(name, sizeof name, "me%02d", n);
        add_tag(media_group_tag, name, media_tag_bytes(media));
        built_mesh level = small_level();
        level.header.media_tag = name_to_local_tag(name);
        // Cell (20, 20) gets one of its two triangles covered. It lies inside the region, so an
        // effect there would push the count past the 16 full cells.
        level.cells[size_t(20) * 64 + 20].flags |= _cell_media_first;   // one triangle only: never
        std::snprintf(name, sizeof name, "mm%02d", n++);
        add_mesh(name, level);
        effects = effect_log{};
        ASSERT_TRUE(load_mesh(name_to_local_tag(name)));
        EXPECT_EQ(effects.groups, 1);
        // Rows 10 to 20, every column: 16 fully covered cells.
        int16 spans[11][2];
        for (auto &span : spans)
            span[0] = 0, span[1] = 64;
        // The end row is exclusive, as is the end column of a span, so 10 and 21 take in rows 10
        // to 20.
        const media_visible_rows region = {10, 21, spans};
        spawn_visible_media_effects(1, &region);   // the timer starts due
        if (c.chance == 65535) {
            // At the highest chance one miss is allowed: with 3 tries in 16 cells, 47 or 48
            // particles are accepted.
            EXPECT_GE(effects.added, 16 * c.tries - 1);
        }
        if (c.some) {
            EXPECT_GT(effects.added, 0);
        } else {
            EXPECT_EQ(effects.added, 0);
        }
        EXPECT_LE(effects.added, 16 * c.tries);
        const int32 after_first = effects.added;
        spawn_visible_media_effects(1, &region);   // not due again before the period
        EXPECT_EQ(effects.added, after_first);
        // The first call restarts the timer and the second takes one tick off it, which leaves 29.
        // No effects are due until it runs out.
        EXPECT_EQ(get_media_effect_timer(), 29);
    }
    reset_media_hooks();
}

TEST_F(MeshTagTest, MediaWithoutAGroupMakesNoEffects)
{
    effects = effect_log{};
    media_hooks &procedures = get_media_hooks();
    procedures.new_local_projectile_group = [](int16, const world_point3d *) {
        ++effects.groups;
        return int16(5);
    };
    add_mesh("plai", small_level());   // its media names a group of 0... NONE
    ASSERT_TRUE(load_mesh(four_cc("plai")));
    // The hook would have counted a group made during the load; with no group named in the media,
    // it is never called.
    EXPECT_EQ(effects.groups, 0);
    EXPECT_EQ(get_media_projectile_group(0), NONE);
    EXPECT_EQ(get_media_projectile_group(16), NONE);
    reset_media_hooks();
}

// Covers texels 80 to 111 each way. With 8 texels to a cell these are cells 10 to 13, the 4 x 4
// cells of the level's pool.
bool pool_is_media(int32 tx, int32 ty) { return tx >= 80 && tx < 112 && ty >= 80 && ty < 112; }
int32 terrain_changes = 0;

TEST_F(MeshTagTest, ScorchesBurnTexelsAndDarkenTheirShadowsAboveForty)
{
    mesh_hooks &procedures = get_mesh_hooks();
    procedures.point_in_media = pool_is_media;
    procedures.set_terrain_changed = [] { ++terrain_changes; };
    add_mesh("burn", small_level());
    ASSERT_TRUE(load_mesh(four_cc("burn")));
    // Set to 0 after the load, so that the counts below come from the scorches alone.
    terrain_changes = 0;

    // Submesh 1, texel byte 1: shadow 41 becomes 28 to 35.
    const world_point2d p = {16384 + 64, 0};
    scorch_mesh_texture(&p);
    EXPECT_EQ(get_mesh_color_texel(257, 0), 75);
    EXPECT_EQ(get_submesh_color_texture(1, false)[1], 75);
    const uint8 shadow = get_mesh_shadow_texel(257, 0);
    // The darkened shadow is not one fixed value, so the test accepts the whole range and keeps
    // the result to compare after the second scorch.
    EXPECT_GE(shadow, 28);
    EXPECT_LE(shadow, 35);
    EXPECT_EQ(terrain_changes, 1);
    // Burned already: 75 maps to itself, the shadow stays.
    scorch_mesh_texture(&p);
    EXPECT_EQ(get_mesh_shadow_texel(257, 0), shadow);
    // A shadow of 40 is not darkened.
    get_submesh_shadow_map(0, true)[5] = 40;
    const world_point2d q = {5 * 64, 0};
    scorch_mesh_texture(&q);
    EXPECT_EQ(get_mesh_color_texel(5, 0), 75);
    EXPECT_EQ(get_mesh_shadow_texel(5, 0), 40);
    // Under media nothing changes, but the terrain is flagged.
    const world_point2d wet = {90 * 64, 90 * 64};
    scorch_mesh_texture(&wet);
    EXPECT_EQ(get_mesh_color_texel(90, 90), 150);
    // The four scorches inside the map, two on the first point, one on q and one in the pool, each
    // flag the terrain, whether or not a texel changed.
    EXPECT_EQ(terrain_changes, 4);
    // Outside the map: nothing at all.
    const world_point2d outside = {-100, 70000};
    scorch_mesh_texture(&outside);
    // Stamping refuses a point outside the map as well, and reading a texel out there gives 0
    // instead of touching memory beyond the textures.
    EXPECT_FALSE(stamp_mesh_texture(0, 0, &outside));
    EXPECT_EQ(terrain_changes, 4);
    EXPECT_EQ(get_mesh_color_texel(-1, 0), 0);
    reset_mesh_hooks();
}

} // namespace
} // namespace mesh_test
