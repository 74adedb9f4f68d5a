// The sample data's levels load, and their stored data agree with what the terrain
// computes: LOD data, media coverage, normals; saving the first level writes back the
// bytes the builder wrote; the level lists name it.
#include "world/mesh_tag_fixture.h"

#include "cseries/crc.h"
#include "cseries/string_utilities.h"
#include "graphics/bitmaps.h"
#include "graphics/shapes.h"
#include "tag_files/tag_file_plugins.h"
#include "world/connectors.h"
#include "world/local_physics.h"
#include "world/local_projectile_groups.h"
#include "world/media.h"
#include "world/model_animations.h"
#include "world/models.h"
#include "world/wind.h"

#include <algorithm>
#include <set>

namespace mesh_test {
namespace {

class SampleLevels : public shapes_test::ShapesTest {
protected:
    void SetUp() override
    {
        ShapesTest::SetUp();
        start_mesh_modules();
        // The levels name their ambient sounds; the sound code that loads them is not
        // part of these tests, so any name resolves.
        get_mesh_hooks().get_ambient_sound_definition = [](tag) { return int16(0); };
        // The first level's fence names its connector definition.
        initialize_connectors();
        get_mesh_hooks().get_connector_definition = get_connector_definition;
        // The wading splash is a projectile group the media names: the simulation's,
        // which these tests do not start (any index will do).
        get_media_hooks().get_projectile_group = [](tag) { return int16(0); };
        // The river's ripples are a local projectile group the media names.
        initialize_local_physics();
        get_media_hooks().get_local_projectile_group_definition = [](tag t) {
            return get_definition(get_local_projectile_group_definitions(), t);
        };
        set_file_data_root(VASK_TEST_DATA_DIR);
        ASSERT_TRUE(load_tag_files(nullptr, 0, -1));
        start_map();
    }
    void TearDown() override
    {
        dispose_mesh();
        dispose_connectors();
        dispose_local_physics();
        reset_media_hooks();
        invalidate_media_definitions();
        get_tag_plugin_hooks().mesh_title_list.reset();
        get_shapes_hooks().current_map_lighting.reset();
        reset_mesh_hooks();
        ShapesTest::TearDown();
    }
    void start_map()
    {
        dispose_mesh();
        invalidate_media_definitions();
        new_map();
        initialize_connectors_for_new_map();
        initialize_local_physics_for_new_map();
        validate_media_definitions();
        clear_pending_error();
    }
    std::vector<uint8> tag_bytes(tag subgroup)
    {
        const uint32 identifier = find_tag(mesh_group_tag, subgroup);
        std::vector<uint8> bytes(size_t(max_of<int32>(get_tag_size(identifier), 0)));
        if (!bytes.empty()) {
            EXPECT_TRUE(tag_file_read(identifier, 0, int32(bytes.size()), bytes.data()));
        }
        return bytes;
    }
};

// Whether texel (tx, ty) lies under media by the coverage region's runs, given where
// each sub-row's run starts.
bool coverage_covers(const uint16 *region, const std::vector<int32> &row_starts, int32 tx, int32 ty)
{
    const int32 end = mesh_width * 8;
    int32 below = 0;
    for (int32 at = row_starts[size_t(ty)]; region[at] < end; ++at)
        below += region[at] <= tx;
    return below & 1;
}

std::vector<int32> coverage_row_starts(const uint16 *region)
{
    std::vector<int32> starts;
    int32 at = 0;
    for (int32 row = 0; row < mesh_height * 8; ++row) {
        starts.push_back(at);
        while (region[at++] < mesh_width * 8) {
        }
    }
    return starts;
}

TEST_F(SampleLevels, EveryLevelLoadsAndItsStoredDataAgreeWithTheTerrain)
{
    struct level {
        tag mesh;
        uint32 flags;
        uint32 normals_crc;
    } levels[] = {
        {four_cc("01lv"), _mesh_single_player | _mesh_listed | _mesh_fire_allowed, 0xd032444e},
        {four_cc("02lv"), _mesh_single_player | _mesh_listed | _mesh_fire_allowed, 0xce0daf42},
        {four_cc("00mm"), 0, 0x9dcfed05},
        {four_cc("bm4h"), _mesh_single_player | _mesh_listed | _mesh_fire_allowed, 0xd5530655},
        {four_cc("nw04"), _mesh_listed, 0xd5530655},
        {four_cc("00tm"), 0, 0x466e2e0e},
    };
    for (const level &l : levels) {
        start_map();
        ASSERT_TRUE(load_mesh(l.mesh)) << tag_to_string(l.mesh);
        EXPECT_EQ(pending_error_kind(), error_none);
        const mesh_header *h = get_mesh_header();
        EXPECT_EQ(h->flags & (_mesh_single_player | _mesh_listed | _mesh_speed_locked | _mesh_fire_allowed), l.flags);
        const std::vector<uint16> stored(get_mesh_lod_data(), get_mesh_lod_data() + (mesh_width / 2) * (mesh_height / 2));
        std::vector<uint16> computed(stored.size());
        compute_mesh_lod(computed.data());
        EXPECT_EQ(stored, computed) << tag_to_string(l.mesh);

        int32 size;
        const uint16 *region = get_mesh_media_coverage(&size);
        ASSERT_NE(region, nullptr);
        const std::vector<int32> row_starts = coverage_row_starts(region);
        int32 wet = 0, mismatches = 0;
        for (int32 ty = 4; ty < mesh_height * 8; ty += 8)
            for (int32 tx = 4; tx < mesh_width * 8; tx += 3) {
                const world_point2d p = {tx * 64 + 32, ty * 64 + 32};
                const int32 x = p.x >> 9, y = p.y >> 9, fx = p.x & 511, fy = p.y & 511;
                const bool first = ((x ^ y) & 1) == 0 ? fy > fx : fy < 512 - fx;
                const bool flagged = get_mesh_cell(x, y)->flags & (first ? _cell_media_first : _cell_media_second);
                wet += flagged;
                mismatches += flagged != coverage_covers(region, row_starts, tx, ty);
            }
        EXPECT_GT(wet, 0);
        EXPECT_EQ(mismatches, 0);

        // The normals are computed in floating point; their CRC pins them in both builds.
        std::vector<uint8> normals;
        for (int32 i = 0; i < int32(mesh_width) * mesh_height; ++i) {
            normals.push_back(mesh_cells[i].first_normal);
            normals.push_back(mesh_cells[i].second_normal);
        }
        // A corner of the map recomputed gives the stored normals again.
        std::vector<mesh_cell> loaded(mesh_cells, mesh_cells + int32(mesh_width) * mesh_height);
        for (int32 y = 0; y < 24; ++y)
            for (int32 x = 0; x < 24; ++x)
                get_mesh_cell(x, y)->first_normal = get_mesh_cell(x, y)->second_normal = 255;
        update_mesh_normals_rectangle(0, 0, 24, 24);
        for (int32 i = 0; i < int32(mesh_width) * mesh_height; ++i) {
            ASSERT_EQ(mesh_cells[i].first_normal, loaded[size_t(i)].first_normal) << i;
            ASSERT_EQ(mesh_cells[i].second_normal, loaded[size_t(i)].second_normal) << i;
        }
        build_crc32_table();
        const uint32 crc = crc32_of_memory(normals.data(), int32(normals.size()));
        free_crc32_table();
        EXPECT_EQ(crc, l.normals_crc) << tag_to_string(l.mesh);
    }
}

// A marker names the n-th palette entry of its own type, not the n-th of the palette:
// every marker of every level the data holds (the base files' levels, the network
// levels and the levels each plug-in brings) resolves to an entry, every unit entry
// has its units, and the training field's squad and targets and the network level's
// starts are the kinds and sides their content meant.
TEST_F(SampleLevels, EveryLevelsMarkersResolveToTheKindsItsContentMeant)
{
    struct unit_kind {
        tag unit;
        int16 team;
        int32 markers;
    };
    const struct {
        tag mesh;
        std::vector<unit_kind> units;
    } kinds_meant[] = {
        // The network level of eight on the benchmark's field: fifty a start.
        {four_cc("nw04"), {{four_cc("sold"), 0, 30}, {four_cc("arch"), 3, 10}, {four_cc("thro"), 7, 10}}},
        {four_cc("00tm"), {{four_cc("sold"), 0, 4}, {four_cc("arch"), 0, 2}, {four_cc("strw"), 1, 3}}},
    };
    std::set<tag> checked;
    const auto check_every_level = [&](const char *data) {
        uint32 meshes[maximum_tag_headers];
        const int16 n = get_tags_of_group(mesh_group_tag, meshes);
        std::vector<tag> levels;
        for (int16 i = 0; i < n; ++i)
            levels.push_back(get_tag_subgroup(meshes[i]));
        for (const tag mesh : levels) {
            SCOPED_TRACE(std::string(data) + ": " + tag_to_string(mesh));
            checked.insert(mesh);
            start_map();
            ASSERT_TRUE(load_mesh(mesh));
            initialize_markers_for_new_map();
            int32 count = 0;
            const marker_data *markers = get_markers(&count);
            std::vector<int32> unit_markers(size_t(count_marker_palette_entries(_marker_unit)), 0);
            for (int32 i = 0; i < count; ++i) {
                const marker_data &m = markers[i];
                EXPECT_NE(get_marker_palette_entry(m.type, m.palette_index), nullptr)
                    << "marker " << i << " of type " << m.type << " names entry " << m.palette_index;
                if (m.type == _marker_unit && m.palette_index >= 0 && size_t(m.palette_index) < unit_markers.size())
                    ++unit_markers[size_t(m.palette_index)];
            }
            for (size_t k = 0; k < unit_markers.size(); ++k)
                EXPECT_GT(unit_markers[k], 0) << "no unit stands on unit entry " << k;
            for (const auto &l : kinds_meant) {
                if (l.mesh != mesh)
                    continue;
                for (const unit_kind &k : l.units) {
                    int32 found = 0;
                    for (size_t e = 0; e < unit_markers.size(); ++e) {
                        const marker_palette_entry *entry = get_marker_palette_entry(_marker_unit, int16(e));
                        if (entry && entry->definition_tag == k.unit && entry->option1 == k.team)
                            found += unit_markers[e];
                    }
                    EXPECT_EQ(found, k.markers) << tag_to_string(k.unit) << " of team " << k.team;
                }
            }
        }
    };
    check_every_level("the base files");
    const std::set<tag> base = checked;
    reload_plugins();
    plugin_info plugins[64];
    const int16 plugin_count = get_all_plugin_info(plugins);
    ASSERT_GT(plugin_count, 0);
    for (int16 p = 0; p < plugin_count; ++p) {
        if (plugins[p].is_patch)
            continue;
        ASSERT_TRUE(load_tag_files(&p, 1, -1)) << plugins[p].name;
        check_every_level(plugins[p].name);
    }
    ASSERT_TRUE(load_tag_files(nullptr, 0, -1));
    for (const tag mesh : {four_cc("01lv"), four_cc("02lv"), four_cc("00mm"), four_cc("00tm"), four_cc("bm4h"),
                           four_cc("nw04")})
        EXPECT_TRUE(base.count(mesh)) << tag_to_string(mesh) << " was not among the levels checked";
    EXPECT_GT(checked.size(), base.size()) << "no plug-in brought a level of its own";
}

TEST_F(SampleLevels, TheFirstLevelIsNamedAndSavesToTheBuildersBytes)
{
    char name[64] = {};
    ASSERT_TRUE(get_mesh_entry_name(find_tag(mesh_group_tag, four_cc("01lv")), name));
    EXPECT_STREQ(name, "1. The Ford");
    std::vector<entry_point_info> infos(256);
    const int16 count = get_entry_points(infos.data());
    bool found = false;
    for (int16 i = 0; i < count; ++i)
        found |= infos[size_t(i)].mesh_subgroup_tag == four_cc("01lv");
    EXPECT_TRUE(found);

    const std::vector<uint8> built = tag_bytes(four_cc("01lv"));
    ASSERT_TRUE(load_mesh(four_cc("01lv")));
    initialize_markers_for_new_map();
    int32 markers;
    get_markers(&markers);
    // With the archers each side holds back for trading, the player's halberdiers, the
    // enemy's skirmisher and six assassins, each side's four casters, and the wildlife
    // (four deer, five chickens, two peasants, three hawks).
    EXPECT_EQ(count_markers(_marker_unit), 61);
    // The kegs and quivers, and each side's three fire flasks and embers wand.
    EXPECT_EQ(count_markers(_marker_projectile), 12);
    EXPECT_EQ(count_markers(_marker_observer), 2);
    ASSERT_TRUE(save_mesh());
    const std::vector<uint8> saved = tag_bytes(four_cc("01lv"));
    ASSERT_EQ(saved.size(), built.size());
    int32 differing = 0;
    for (size_t i = 0; i < saved.size(); ++i) {
        const bool runtime_index = (i >= 994 && i < 1000) || (i >= 1002 && i < 1004) || (i >= 1006 && i < 1008);
        differing += !runtime_index && saved[i] != built[i];
    }
    EXPECT_EQ(differing, 0);
}

// The second level: named, the first level's next, its armies, its village and camp,
// and its woods on both sides of the road.
TEST_F(SampleLevels, TheSecondLevelFollowsTheFirstWithItsArmiesVillageAndWoods)
{
    mesh_header first;
    ASSERT_TRUE(read_mesh_header(four_cc("01lv"), &first));
    EXPECT_EQ(first.unread_tags1[0], four_cc("02lv"));
    char name[64] = {};
    ASSERT_TRUE(get_mesh_entry_name(find_tag(mesh_group_tag, four_cc("02lv")), name));
    EXPECT_STREQ(name, "2. The Valley Road");
    ASSERT_TRUE(load_mesh(four_cc("02lv")));
    initialize_markers_for_new_map();
    // The scout, the force of sixteen, six reinforcements and six scouts; the captain,
    // his column of eight, four bowmen, six watchmen, the camp guard of twelve, two
    // waves of six, four lookouts, four flanking bowmen, a healer, four foragers, the
    // tower guard of six and four slingers. The village's and camp's twelve buildings
    // and the ring of standing stones.
    EXPECT_EQ(count_markers(_marker_unit), 29 + 52 + 14);
    EXPECT_EQ(count_markers(_marker_model), 13);
    EXPECT_GT(count_markers(_marker_scenery), 300);
    EXPECT_EQ(count_markers(_marker_observer), 2);
}

// The first level's furniture stands when its markers are placed through the model
// and model animation markers' procedures: a bridge replacing the ground it spans,
// the houses and the tower blocking theirs, the windmill turning; no error.
TEST_F(SampleLevels, TheFirstLevelPlacesItsBridgeBuildingsAndWindmill)
{
    if (!sine_table)
        initialize_world_math();
    initialize_models();
    initialize_model_animations();
    initialize_models_for_new_map();
    initialize_model_animations_for_new_map();
    marker_type_hooks &hooks = get_marker_type_hooks();
    hooks.model_palette = model_palette_proc;
    hooks.new_model = new_model_from_marker;
    hooks.model_animation_palette = model_animation_palette_proc;
    hooks.new_model_animation = new_model_animation_from_marker;
    ASSERT_TRUE(load_mesh(four_cc("01lv")));
    EXPECT_EQ(get_mesh_header()->wind_tag, four_cc("wind"));
    // The fenced field: one fence of posts that are all scenery markers of the level.
    ASSERT_EQ(get_mesh_header()->connector_count, 1);
    EXPECT_NE(get_mesh_header()->connector_definition_index, NONE);
    const int16 *fence = static_cast<const int16 *>(get_mesh_connectors());
    ASSERT_GE(fence[31], 10);
    for (int16 i = 0; i < fence[31]; ++i)
        EXPECT_NE(find_marker_by_identifier(_marker_scenery, fence[i]), nullptr) << "post " << i;
    initialize_wind();
    EXPECT_TRUE(initialize_wind_for_new_map(get_mesh_header()->wind_tag));
    EXPECT_NE(get_wind_velocity(), nullptr);
    initialize_markers_for_new_map();
    place_map_markers();
    EXPECT_EQ(pending_error_kind(), error_none);

    int32 count;
    marker_data *markers = get_markers(&count);
    int32 placed = 0, bridge_ground = 0, blocked = 0;
    for (int32 i = 0; i < count; ++i) {
        const marker_data &m = markers[i];
        if (m.type != _marker_model)
            continue;
        ASSERT_NE(m.instance, NONE) << "model marker " << i;
        ++placed;
        const model_data *model = get_model_data(m.instance);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(int16(model->salt), m.identifier);
        // The bridge's footprint runs four cells east of its origin; a building's
        // two by two cells lie within two cells of its origin, however it is turned.
        const int32 x0 = model->origin.x >> 9, y0 = model->origin.y >> 9;
        for (int32 y = y0 - 2; y <= y0 + 1; ++y)
            for (int32 x = x0 - 2; x <= x0 + 3; ++x) {
                const uint16 flags = get_mesh_cell(x, y)->flags;
                if (m.palette_index == 0)
                    bridge_ground += (flags & _cell_model_ground) != 0;
                else
                    blocked += x <= x0 + 1 && (flags & 0xEE) == 0xEE;
            }
    }
    EXPECT_EQ(placed, 10);   // with the shrine on the enemy's bank
    EXPECT_EQ(bridge_ground, 4);
    EXPECT_EQ(blocked, 8 * 4 + 1);
    const marker_data *mill = find_marker_by_identifier(_marker_model_animation, first_marker_identifier);
    ASSERT_NE(mill, nullptr);
    ASSERT_NE(mill->instance, NONE);
    const model_animation_data *animation = get_model_animation_data(mill->instance);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->playing, 1);
    EXPECT_NE(animation->model, NONE);

    dispose_wind();
    dispose_model_animations();
    dispose_models();
    reset_marker_type_hooks();
}

// The first level's overhead picture shows world x from right to left and world y from
// top to bottom, as the game view shows the ground from its default facing (and as the
// overhead map reads presses on it): its river-bed colours lie where the map's cells
// are under water, and mostly elsewhere when the picture is read the other way round.
TEST_F(SampleLevels, TheFirstLevelsOverheadPictureShowsTheWaterWhereTheMapHasIt)
{
    ASSERT_TRUE(load_mesh(four_cc("01lv")));
    const int16 collection = load_collection(get_mesh_header()->overhead_picture_tag);
    ASSERT_NE(collection, NONE);
    const bitmap_data *picture = get_shape_bitmap(collection, 0, 0, 0, nullptr, nullptr);
    ASSERT_NE(picture, nullptr);
    const int64 pw = picture->width, ph = picture->height, w = int64(mesh_width) * 512, h = int64(mesh_height) * 512;
    // The river bed's ramp in the landscape's colour table.
    const auto bed = [&](int64 px, int64 py) {
        const uint8 c = *bitmap_pixel_address(picture, int16(std::min(px, pw - 1)), int16(py));
        return c >= 177 && c < 209;
    };
    int32 wet = 0, shown = 0, shown_mirrored = 0;
    for (int32 y = 0; y < mesh_height; ++y)
        for (int32 x = 0; x < mesh_width; ++x) {
            if ((get_mesh_cell(x, y)->flags & (_cell_media_first | _cell_media_second)) !=
                (_cell_media_first | _cell_media_second))
                continue;
            const int64 px = pw - ((x * 512 + 256) * (pw - 1)) / w, py = ((y * 512 + 256) * (ph - 1)) / h;
            ++wet;
            shown += bed(px, py);
            shown_mirrored += bed(pw - 1 - px, py);
        }
    ASSERT_GT(wet, 20);
    EXPECT_GE(shown * 10, wet * 9) << shown << " of " << wet;
    EXPECT_LT(shown_mirrored * 2, wet) << shown_mirrored << " of " << wet;
}

// A burning cell shows its flames from the camera's height: every picture of the
// fire's flame group, at the least particle scale, stands a quarter of a cell tall and
// an eighth wide in world units (the renderer draws a frame's extents as world units,
// so a picture sized in plain texels is a speck two pixels high from the camera).
TEST_F(SampleLevels, TheFiresFlamesStandAQuarterOfACellTall)
{
    const int16 fire = get_definition(get_local_projectile_group_definitions(), four_cc("fire"));
    ASSERT_NE(fire, NONE);
    const local_projectile_group_definition *d = get_local_projectile_group_definition(fire);
    ASSERT_NE(d, nullptr);
    sequence_data *s = get_sequence_data(d->collection_index, uint8(d->sequence));
    ASSERT_NE(s, nullptr);
    ASSERT_GT(s->frames_per_view, 0);
    for (int16 f = 0; f < s->frames_per_view; ++f)
        for (int16 v = 0; v < s->view_count; ++v) {
            const int16 *entry = get_sequence_frame(s, f);
            ASSERT_NE(entry, nullptr);
            const collection_frame *frame = get_collection_frame(d->collection_index,
                                                                 entry[sequence_frame_entry_own_size / 2 + v]);
            ASSERT_NE(frame, nullptr);
            const int32 tall = ((frame->extent_above - frame->extent_below) * d->scale_base) >> 8;
            const int32 wide = ((frame->extent_right - frame->extent_left) * d->scale_base) >> 8;
            EXPECT_GE(tall, 128) << "frame " << f << " view " << v;
            EXPECT_GE(wide, 64) << "frame " << f << " view " << v;
        }
}

} // namespace
// The first level's river is waist deep, as its briefing says, everywhere but in the
// lake it runs into: a unit wading across keeps its chest above the water, so it is
// neither hidden from the banks (a submerged body is only seen by submerged ones) nor
// out of the archers' reach (an arrow aimed at three quarters of its height would
// otherwise end in the water short of it).
TEST_F(SampleLevels, TheFirstLevelsRiverCanBeWadedWithTheChestAboveTheWater)
{
    ASSERT_TRUE(load_mesh(four_cc("01lv")));
    constexpr int32 unit_height = 304;   // the units' body top (their bottom is 0)
    constexpr int32 lake_rows = 88;      // the lake fills the rows from here south
    int32 wet = 0;
    for (int32 y = 0; y < std::min<int32>(mesh_height, lake_rows); ++y)
        for (int32 x = 0; x < mesh_width; ++x) {
            const mesh_cell *cell = get_mesh_cell(x, y);
            if ((cell->flags & (_cell_media_first | _cell_media_second)) != (_cell_media_first | _cell_media_second))
                continue;
            ++wet;
            EXPECT_GT(cell->height + unit_height, cell->media_height) << "submerged at " << x << ", " << y;
            EXPECT_GT(cell->height + unit_height * 3 / 4, cell->media_height) << "aim under water at " << x << ", " << y;
        }
    EXPECT_GT(wet, 40);
}

} // namespace mesh_test
