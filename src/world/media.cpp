// Media definitions: the "media" group, its postprocess, the map-wide local
// projectile group of media effects and the effects spawned over the media in view.
#include "world/media.h"

#include "cseries/machine.h"

#include "cseries/errors.h"
#include "graphics/collection_references.h"
#include "graphics/shapes.h"
#include "world/mesh.h"

#include <cstring>

namespace vask {

// Media definitions pass through the definition group to postprocess_media_definition, which turns
// their tags into run-time indices. At map load new_media_local_projectile_group makes one effect
// group from them, and spawn_visible_media_effects feeds it random points over the covered cells
// in view whenever the shared timer runs out. Separately, build_media_coverage_rows indexes a list
// of boundaries per texel row, and the point tests count those boundaries for an odd or even
// result. Those rows may lie in the caller's block, which must then stay allocated until
// dispose_media_coverage.
const byte_swap_code media_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_4byte, 16,
    _bs_begin_group, 16, _bs_4byte, _bs_end_group,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_4byte,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    96, 6, 32,
    _bs_end_group};

namespace {

media_hooks procedures;

// The record starts zeroed, so each field whose empty value is NONE is set by hand: a 0 left in an
// index field would name definition 0.
const media_definition default_media = [] {
    media_definition m{};
    for (tag &t : m.projectile_group_tags)
        t = tag(NONE);
    m.local_projectile_group_tag = tag(NONE);
    m.effect_tries = 1;
    m.effect_period = 30;
    m.local_projectile_group = NONE;
    m.local_projectile_group_index = NONE;
    m.collection_reference_index = NONE;
    for (int16 &g : m.projectile_groups)
        g = NONE;
    return m;
}();

definition_group media_definitions = {
    "media", media_group_tag, 1, 2, int16(sizeof(media_definition)), nullptr, postprocess_media_definition,
    nullptr, &default_media, media_definition_byte_swap, 0, nullptr, nullptr, nullptr, 0, 0, nullptr};

// Ticks left until the next round of effects. Starting at NONE instead of a full period lets the
// first view of a new map spawn without waiting.
int32 media_effect_timer = NONE;

media_definition *current_media()
{
    const mesh_header *h = get_mesh_header();
    return h ? get_media_definition(h->media_index) : nullptr;
}

} // namespace

media_hooks &get_media_hooks() { return procedures; }

void reset_media_hooks() { procedures = media_hooks{}; }

void allocate_media_definitions()
{
    if (!media_definitions.definitions)
        allocate_definitions(&media_definitions);
}

definition_group *get_media_definitions() { return &media_definitions; }

void validate_media_definitions() { make_definitions_valid(&media_definitions); }
void invalidate_media_definitions() { invalidate_definitions(&media_definitions); }

media_definition *get_media_definition(int16 index)
{
    if (index < 0 || index >= media_definitions.count)
        return nullptr;
    return static_cast<media_definition *>(get_definition_data(&media_definitions, index));
}

bool postprocess_media_definition(definition_group *, int16, uint32, void *definition)
{
    media_definition *m = static_cast<media_definition *>(definition);
    const int16 reference = get_definition(get_collection_reference_definitions(), m->collection_reference_tag);
    const rgb_color tint = {m->tint_color[0], m->tint_color[1], m->tint_color[2], 0};
    set_shading_tint(3, 1, m->tint_strength, &tint);
    const collection_reference *r =
        reference == NONE ? nullptr
                          : static_cast<const collection_reference *>(
                                get_definition_data(get_collection_reference_definitions(), reference));
    // Without a collection there is nothing to shade, so the projectile groups below are not
    // looked up either and keep the values they came with.
    if (!r || r->collection_index == NONE)
        return false;
    rgb_color colors[maximum_replacement_colors];
    // Only permutation 0 supplies colors; the places past colors_per_permutation are filled as
    // disabled so that no uninitialized color reaches the shading tables.
    for (int32 i = 0; i < maximum_replacement_colors; ++i)
        colors[i] = i < colors_per_permutation ? r->permutations[0][i] : rgb_color{0, 0, 0, _replacement_disabled};
    build_collection_shading_tables(r->collection_index, colors, _shading_set_of_five, 0, nullptr, 0);
    m->collection_reference_index = reference;

    bool result = true;
    // An empty slot is normal, while a tag that can't be resolved makes the result false. The loop
    // still goes on, so the remaining slots get their indices.
    for (int16 slot = 0; slot < media_projectile_group_slots; ++slot) {
        const tag t = m->projectile_group_tags[slot];
        if (t == tag(NONE)) {
            m->projectile_groups[slot] = NONE;
            continue;
        }
        m->projectile_groups[slot] = procedures.get_projectile_group(t);
        if (m->projectile_groups[slot] == NONE)
            result = false;
    }
    const tag group = m->local_projectile_group_tag;
    // Both 0 and NONE mean no group, so a record with zeroed tag bytes isn't failed over a look-up
    // of tag 0.
    if (group != 0 && group != tag(NONE)) {
        m->local_projectile_group_index = procedures.get_local_projectile_group_definition(group);
        if (m->local_projectile_group_index == NONE)
            result = false;
    } else {
        m->local_projectile_group_index = NONE;
    }
    // Only the definition is known here; the instance is made per map by
    // new_media_local_projectile_group.
    m->local_projectile_group = NONE;
    return result;
}

void new_media_local_projectile_group(int16 media_index)
{
    media_definition *m = get_media_definition(media_index);
    if (!m)
        return;
    if (m->local_projectile_group_index == NONE) {
        m->local_projectile_group = NONE;
        return;
    }
    media_effect_timer = NONE;
    // 256 units per cell is half of the 512 that the random offsets in spawn_visible_media_effects
    // span, so this is the map's center: 128 cells give 32768.
    const world_point3d middle = {int32(mesh_width) * 256, int32(mesh_height) * 256, 0};
    m->local_projectile_group = procedures.new_local_projectile_group(m->local_projectile_group_index, &middle);
}

void spawn_visible_media_effects(int32 elapsed_ticks, const media_visible_rows *region)
{
    media_definition *m = current_media();
    if (!m || m->local_projectile_group == NONE)
        return;
    // The timer must drop below zero to fire. From 30, steps of 10 ticks give 20, 10, 0 and then
    // -10, so the fourth call spawns; the overshoot is discarded when the period is set again.
    media_effect_timer -= elapsed_ticks;
    if (media_effect_timer >= 0)
        return;
    if (!region || region->end_row <= region->first_row) {
        media_effect_timer = m->effect_period;
        return;
    }
    // Both flags must be set, so a cell with media in only one of its halves gets no effects.
    constexpr uint16 both = _cell_media_first | _cell_media_second;
    for (int32 y = region->first_row; y < region->end_row; ++y) {
        const int16 *span = region->spans[y - region->first_row];
        // The region comes from the view: rows and spans outside the map are skipped.
        if (y < 0 || y >= mesh_height)
            continue;
        const int32 start = max_of<int32>(span[0], 0), end = min_of<int32>(span[1], mesh_width);
        for (int32 x = start; x < end; ++x) {
            const mesh_cell *cell = get_mesh_cell(x, y);
            if ((cell->flags & both) != both)
                continue;
            for (int16 t = 0; t < m->effect_tries; ++t) {
                // A chance of 16384 lets about a quarter of the 16-bit random numbers through, and
                // 0 lets none through.
                if (effects_random() >= m->effect_chance)
                    continue;
                // Shifting a 16-bit number right by 7 leaves 0 to 511, an offset within the cell.
                const int32 px = x * cell_size + (effects_random() >> 7);
                const int32 py = y * cell_size + (effects_random() >> 7);
                const world_point3d p = {px, py, cell->media_height};
                procedures.add_local_projectile(m->local_projectile_group, &p);
            }
        }
    }
    media_effect_timer = m->effect_period;
}

int16 get_media_projectile_group(int16 slot)
{
    const media_definition *m = current_media();
    if (!m || slot < 0 || slot >= media_projectile_group_slots)
        return NONE;
    return m->projectile_groups[slot];
}

int32 get_media_effect_timer() { return media_effect_timer; }

// ---- Media coverage.

namespace {

// The coverage rows: one index per texel row into the boundary words, and the words
// themselves (the mesh's block, or one of this module's when the mesh has none).
struct coverage_rows {
    // Points at the caller's region or at own_words. Only own_words is freed, since the region
    // belongs to the mesh.
    const uint16 *words;
    uint16 *own_words;
    int32 *row_starts;
    int32 row_count;
    int32 end_marker;
};
coverage_rows coverage = {};

void release_coverage()
{
    free_memory(coverage.own_words);
    free_memory(coverage.row_starts);
    coverage = {};
}

// Needs row_starts allocated already. Each row gets a single word, its end marker, so its boundary
// count is 0 and the point tests answer dry.
bool make_dry_rows(int32 rows, int32 end_marker)
{
    const uint32 bytes = uint32(rows) * 2;
    coverage.own_words = static_cast<uint16 *>(allocate_memory(bytes ? bytes : 2));
    if (!coverage.own_words) {
        report_error(error_out_of_memory, "world/media", __LINE__,
                     "couldn't allocate #%d bytes for media coverage region", int(bytes));
        return false;
    }
    for (int32 i = 0; i < rows; ++i)
        coverage.own_words[i] = uint16(end_marker);
    coverage.words = coverage.own_words;
    for (int32 i = 0; i < rows; ++i)
        coverage.row_starts[i] = i;
    return true;
}

// With boundaries 8 and 24, the exclusive count is 0 at x = 8, 1 from 9 to 24 and 2 from 25, so 9
// to 24 are wet. The inclusive count moves that to 8 to 23.
int32 boundaries_below(int32 x, int32 y, bool inclusive)
{
    if (!coverage.row_starts || y < 0 || y >= coverage.row_count)
        return 0;
    int32 count = 0;
    for (const uint16 *w = coverage.words + coverage.row_starts[y]; int32(*w) < coverage.end_marker; ++w) {
        if (inclusive ? int32(*w) > x : int32(*w) >= x)
            break;
        ++count;
    }
    return count;
}

} // namespace

void build_media_coverage_rows(const uint16 *region, int32 size, int32 width, int32 height)
{
    release_coverage();

    coverage.row_count = 8 * int32(height);
    coverage.end_marker = 8 * int32(width);
    const uint32 table_bytes = uint32(coverage.row_count) * sizeof(int32);
    coverage.row_starts = static_cast<int32 *>(allocate_memory(table_bytes ? table_bytes : 4));
    if (!coverage.row_starts) {
        report_error(error_out_of_memory, "world/media", __LINE__,
                     "couldn't allocate #%d bytes for media coverage row addresses", int(table_bytes));
        coverage = {};
        return;
    }
    if (!region || size <= 0) {
        if (!make_dry_rows(coverage.row_count, coverage.end_marker))
            release_coverage();
        return;
    }
    // Each row runs to its end marker; a row that would read past the block is refused
    // rather than trusted.
    const int32 words = size / 2;
    int32 at = 0;
    // Rows have no stored lengths, so each start is found by walking over the row before it. The
    // end marker must be stepped over too, or the next row would look empty.
    for (int32 row = 0; row < coverage.row_count; ++row) {
        coverage.row_starts[row] = at;
        while (at < words && int32(region[at]) < coverage.end_marker)
            ++at;
        if (at >= words) {
            report_error(error_data_corrupted, "world/media", __LINE__,
                         "the media coverage rows run past their section (row #%d)", int(row));
            // This also overwrites the row starts already filled in, so no row keeps pointing into
            // the refused region.
            if (!make_dry_rows(coverage.row_count, coverage.end_marker))
                release_coverage();
            return;
        }
        ++at;
    }
    // Set only after every row has proved to end inside the region, because boundaries_below runs
    // to the end marker with no other limit.
    coverage.words = region;
}

void dispose_media_coverage() { release_coverage(); }

bool point_in_media(int32 x, int32 y) { return boundaries_below(x, y, false) & 1; }
bool point_in_media_inclusive(int32 x, int32 y) { return boundaries_below(x, y, true) & 1; }

} // namespace vask
