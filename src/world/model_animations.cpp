// Model animations: the "model animation" array, creating and stepping animations,
// their frames' placed models, sounds and ground shadows, and the model animation
// markers. The shell's start-up, map set-up, world tick and map end, the view build
// and the map actions call in.
#include "world/model_animations.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/world_math.h"
#include "world/markers.h"
#include "world/media.h"
#include "world/mesh.h"
#include "world/model_animation_definitions.h"
#include "world/models.h"
#include "world/world_hooks.h"

#include <cstring>

namespace vask {

// Each animation is a record in a fixed array, and a world tick advances its clock, picks the next
// frame once the clock runs past the definition's ticks and puts that frame's model in place of
// the last. The ground under the shadow is copied when the animation is created, and the view
// build lays the current frame's shadow against that copy. The copies sit in a table indexed like
// the array, so a slot's copy must be freed whenever its record goes. Start-up allocates the
// array, map set-up makes it valid before markers add animations, and map end empties both.
constexpr const char *source_file = "model_animations";

namespace {

data_array animation_array = {"model animation", maximum_model_animations, int16(sizeof(model_animation_data)),
                              0, 0, 0, 0, 0, nullptr, nullptr};

// The ground's texels under each animation's shadow rectangle as they were before
// any frame was laid, kept aside from the records (no addresses in them).
uint8 *saved_shadows[maximum_model_animations];

// A submesh's shadow map is 256 texels a side, 16384 / 64. The shifts by 6 and the row stride of
// 256 in ground_texel depend on these two values staying as they are.
constexpr int32 texel_size = 64;
constexpr int32 submesh_side = 16384;

// The corner is in world units but the extent is in texels, so a texel's world position is the
// corner plus 64 times its column or row. Rows lie row_length bytes apart, which is separate from
// the width.
struct shadow_rectangle {
    int32 x0, y0;
    int32 width, height, row_length;
};

// False for an unusable definition or one without shadow maps, and the rectangle is then left
// unset, so callers must test the result before reading it.
bool shadow_of(const model_animation_data *a, shadow_rectangle *r)
{
    const model_animation_definition *d = get_model_animation_definition_data(a->definition);
    if (!d || d->shadow_maps_size == 0)
        return false;
    *r = {a->location[0] + d->shadow_x_offset, a->location[1] + d->shadow_y_offset, d->shadow_width,
          d->shadow_height, d->shadow_row_length};
    return true;
}

// The ground shadow texel at a world point, none outside the map.
uint8 *ground_texel(int32 x, int32 y, bool mark_dirty)
{
    // Negative coordinates have to be refused before the division and the masks below, which would
    // otherwise turn them into texels of the wrong submesh.
    if (!mesh_cells || x < 0 || y < 0 || x >= int32(mesh_width) * cell_size || y >= int32(mesh_height) * cell_size)
        return nullptr;
    uint8 *map = get_submesh_shadow_map((y / submesh_side) * mesh_submesh_columns + x / submesh_side, mark_dirty);
    if (!map)
        return nullptr;
    // The submesh is chosen row by row, then the remainders pick the texel. For x = 16584 and y =
    // 130 the submesh column is 1 and the row 0; the remainders 200 and 130 give texel column 3
    // and row 2, so byte 2 * 256 + 3 = 515.
    return map + ((y & (submesh_side - 1)) >> 6) * 256 + ((x & (submesh_side - 1)) >> 6);
}

// Needs the record's definition and location filled in, and a slot without a copy, because the old
// pointer is overwritten and not freed. When no copy can be made the slot stays null and
// update_model_animation_shadows passes the animation by.
void save_ground_shadow(int16 index, const model_animation_data *a)
{
    shadow_rectangle r;
    if (!shadow_of(a, &r) || r.height <= 0 || r.row_length <= 0)
        return;
    const int32 size = r.height * r.row_length;
    uint8 *copy = static_cast<uint8 *>(allocate_memory(uint32(size)));
    if (!copy) {
        report_error(error_out_of_memory, source_file, __LINE__,
                     "couldn't allocate #%d bytes for original shadow maps for model animation.", size);
        return;
    }
    // Bytes with no ground texel behind them, beyond the map's edge or past the width of a row,
    // hold 255, the lightest value, which can never darken a frame's shadow.
    std::memset(copy, 255, size_t(size));
    for (int32 row = 0; row < r.height; ++row)
        for (int32 column = 0; column < r.width; ++column)
            if (const uint8 *t = ground_texel(r.x0 + texel_size * column, r.y0 + texel_size * row, false))
                copy[row * r.row_length + column] = *t;
    saved_shadows[index] = copy;
}

// The pointer is cleared because a non-null slot is what tells the shadow update that there is
// ground to lay a shadow over.
void free_saved_shadow(int16 index)
{
    free_memory(saved_shadows[index]);
    saved_shadows[index] = nullptr;
}

// The LOD entries under a new frame model: their terrain bits renewed from the
// cells' model-ground flag.
void renew_lod_under(const model_data *model)
{
    uint16 *lod = get_mesh_lod_data();
    if (!lod || !mesh_cells)
        return;
    const int32 width = mesh_width / 2, height = mesh_height / 2;
    const world_point3d &a = model->bounds[0], &b = model->bounds[1];
    // The two bounds may come in either order, hence the minimum and maximum. An entry spans 1024
    // world units, and one more is added at the far side: bounds of 3000 and 5000 cover entries 2
    // to 5.
    const int32 lx0 = min_of(a.x, b.x) >> 10, lx1 = (max_of(a.x, b.x) >> 10) + 1;
    const int32 ly0 = min_of(a.y, b.y) >> 10, ly1 = (max_of(a.y, b.y) >> 10) + 1;
    auto open = [](int32 x, int32 y) { return !(get_mesh_cell(x, y)->flags & _cell_model_ground); };
    // Clamped to the map at both ends, since a model near the edge can reach past it.
    for (int32 ly = max_of(ly0, 0); ly <= ly1 && ly < height; ++ly)
        for (int32 lx = max_of(lx0, 0); lx <= lx1 && lx < width; ++lx) {
            uint16 &entry = lod[ly * width + lx];
            // An entry stands for two by two cells, one bit a corner. Only the four bits of 0x00F0
            // are rebuilt; the rest of the entry is kept.
            uint16 bits = uint16(entry & ~0x00F0);
            if (open(2 * lx, 2 * ly))
                bits |= _lod_terrain_north_west;
            if (open(2 * lx + 1, 2 * ly))
                bits |= _lod_terrain_north_east;
            if (open(2 * lx + 1, 2 * ly + 1))
                bits |= _lod_terrain_south_east;
            if (open(2 * lx, 2 * ly + 1))
                bits |= _lod_terrain_south_west;
            entry = bits;
        }
}

} // namespace

data_array *get_model_animation_array() { return &animation_array; }

void initialize_model_animations()
{
    if (!animation_array.data)
        allocate_data_array(&animation_array);
    initialize_model_animation_definitions();
}

void initialize_model_animations_for_new_map()
{
    if (animation_array.data)
        make_data_array_valid(&animation_array);
    initialize_model_animation_definitions_for_new_map();
}

void dispose_model_animations()
{
    // Runs over every slot, used or not, because the copies live outside the array and
    // invalidating the array does not free them.
    for (int16 i = 0; i < maximum_model_animations; ++i)
        free_saved_shadow(i);
    if (animation_array.data)
        invalidate_data_array(&animation_array);
    dispose_model_animation_definitions();
}

model_animation_data *get_model_animation_data(int16 animation)
{
    // The index is checked here, so callers can pass NONE or an unchecked index and test for a
    // null result.
    if (animation < 0 || animation >= maximum_model_animations || !animation_array.data ||
        animation_array.high_water < 0)
        return nullptr;
    return static_cast<model_animation_data *>(get_used_datum(&animation_array, animation));
}

// The order of the steps matters: the definition and location must be set before the ground is
// saved, and the ground saved before the first frame is shown. The index is returned even if the
// frame's model could not be placed; the record then has NONE for its model.
int16 new_model_animation(int16 definition_index, const int32 location[6])
{
    const model_animation_definition *d = get_model_animation_definition_data(definition_index);
    if (definition_index == NONE || !d || !animation_array.data)
        return NONE;
    const int16 index = new_datum(&animation_array);
    if (index == NONE)
        return NONE;
    model_animation_data *a = get_model_animation_data(index);
    a->definition = definition_index;
    a->playing = (d->flags & _animation_plays_from_start) ? 1 : 0;
    std::memcpy(a->location, location, sizeof a->location);
    a->flags = _model_animation_forward;
    if (d->flags & _animation_loops)
        a->flags |= _model_animation_loop;
    if (d->flags & _animation_back_and_forth)
        a->flags |= _model_animation_back_and_forth;
    // With NONE here the first call to set_model_animation_frame neither takes the frame as
    // already shown nor looks up a previous one.
    a->frame = a->model = NONE;
    a->frame_clock = 0;
    save_ground_shadow(index, a);
    if (d->flags & _animation_random_start) {
        // Frames 0 .. count - 2; the draw is made whatever the count, to keep the
        // generator's sequence the same on every machine.
        const int32 r = game_random();
        // With 5 frames and a draw of 40000 this is 4 * 40000 / 65536 = 2. An animation with a
        // random start plays no start sound here, even when it is playing.
        set_model_animation_frame(index, d->frame_count > 1 ? int16((d->frame_count - 1) * r / 65536) : 0);
    } else {
        set_model_animation_frame(index, 0);
        if (a->playing)
            play_model_animation_sound(index, d->start_sound_index);
    }
    return index;
}

void delete_model_animation(int16 index)
{
    model_animation_data *a = get_model_animation_data(index);
    if (!a)
        return;
    // The copy and the model are released while the record still exists, since the record holds
    // the only link to the model.
    free_saved_shadow(index);
    if (a->model != NONE)
        delete_model(a->model);
    delete_datum(&animation_array, index);
}

// A frame out of range, or an animation or definition that can't be found, changes nothing, not
// even the clock. The frame already shown only has its clock restarted.
void set_model_animation_frame(int16 index, int16 frame)
{
    model_animation_data *a = get_model_animation_data(index);
    const model_animation_definition *d = a ? get_model_animation_definition_data(a->definition) : nullptr;
    if (!d || frame < 0 || frame >= d->frame_count || frame >= maximum_model_animation_frames)
        return;
    a->frame_clock = 0;
    if (frame == a->frame)
        return;
    const model_animation_frame &next = d->frames[frame];
    if (a->frame != NONE) {
        const model_animation_frame &previous = d->frames[a->frame];
        // When only the permutation differs the placed model is kept and changed in place, which
        // spares deleting and creating a model. Both permutation fields are set so that they
        // agree.
        if (previous.model_index == next.model_index && previous.permutation != next.permutation) {
            a->frame = frame;
            if (model_data *model = get_model_data(a->model))
                model->permutation = model->target_permutation = next.permutation;
            return;
        }
    }
    a->frame = frame;
    if (a->model != NONE)
        delete_model(a->model);
    const model_request request{uint16(next.model_index), uint16(next.permutation),
                                {a->location[0], a->location[1], a->location[2]}, 0, uint16(a->location[5]),
                                uint16(index)};
    a->model = new_model(&request);
    // The frame number has already been stored, so asking for the same frame again will not retry
    // the model; a later change to a frame with another model will.
    if (a->model == NONE) {
        debug_print("new_model for model animation failed.");
        return;
    }
    renew_lod_under(get_model_data(a->model));
}

void step_model_animation(int16 index)
{
    model_animation_data *a = get_model_animation_data(index);
    const model_animation_definition *d = a ? get_model_animation_definition_data(a->definition) : nullptr;
    if (!d)
        return;
    const int16 count = d->frame_count;
    // The step may go one past either end, to count or to -1, and the branches below bring it back
    // into range. If both the loop and the back-and-forth flags are set, the loop wins.
    int32 next = (a->flags & _model_animation_forward) ? a->frame + 1 : a->frame - 1;
    int16 sound = NONE;
    if (a->flags & _model_animation_loop) {
        if (next >= count)
            next = 0, sound = d->start_sound_index;
        else if (next < 0)
            next = count - 1, sound = d->end_sound_index;
    } else if (a->flags & _model_animation_back_and_forth) {
        // Turning round shows the end frame for a second period: three frames run 0, 1, 2, 2, 1,
        // 0, 0, 1. The sound goes with the turn, at the start of that second period.
        if (next >= count) {
            next = count - 1, sound = d->end_sound_index;
            a->flags &= uint16(~_model_animation_forward);
        } else if (next < 0) {
            next = 0, sound = d->start_sound_index;
            a->flags |= _model_animation_forward;
        }
    } else if (next >= count || next < 0) {
        // An animation that neither loops nor turns stays on its last frame and stops without a
        // sound.
        next = next < 0 ? 0 : count - 1;
        a->playing = 0;
    }
    set_model_animation_frame(index, int16(next));
    if (sound != NONE)
        play_model_animation_sound(index, sound);
}

// Neither the frame nor the clock is reset, so playing goes on from where the animation stood.
void start_model_animation(int16 index)
{
    if (model_animation_data *a = get_model_animation_data(index))
        a->playing = 1;
}

void play_model_animation_sound(int16 index, int16 sound)
{
    // NONE is accepted as no sound, so callers can pass a definition's sound index without
    // checking it.
    const model_animation_data *a = get_model_animation_data(index);
    if (a && sound != NONE)
        get_world_hooks().play_sound(sound, NONE, a->location, 256);
}

void update_model_animations()
{
    if (!animation_array.data || animation_array.high_water < 0)
        return;
    for (int16 i = 0; i < animation_array.high_water; ++i) {
        model_animation_data *a = get_model_animation_data(i);
        if (!a || !a->playing)
            continue;
        const model_animation_definition *d = get_model_animation_definition_data(a->definition);
        if (!d)
            continue;
        // The clock has to exceed the tick count: with ticks_per_frame at 3 it reaches 4 on the
        // fourth tick, and the frame changes then.
        if (++a->frame_clock > d->ticks_per_frame) {
            a->frame_clock = 0;
            // A single-frame animation keeps its playing mark but is never stepped, so it plays no
            // turning sounds.
            if (d->frame_count > 1)
                step_model_animation(i);
        }
    }
}

// Searches by the marker's identifier held in the salt, and returns the array index. If two
// animations share an identifier, the lower index is found.
int16 find_model_animation(int16 identifier)
{
    if (!animation_array.data || animation_array.high_water < 0)
        return NONE;
    for (int16 i = 0; i < animation_array.high_water; ++i) {
        const model_animation_data *a = get_model_animation_data(i);
        if (a && int16(a->salt) == identifier)
            return i;
    }
    return NONE;
}

// Identifiers with no animation are dropped and the rest packed together, so an index does not
// always sit at its identifier's position. For 7, 9, 12 with 9 absent, two indices come back. The
// output needs room for count entries.
int16 find_model_animations(const int16 *identifiers, int16 *indices, int16 count)
{
    int16 found = 0;
    for (int16 i = 0; i < count; ++i) {
        const int16 animation = find_model_animation(identifiers[i]);
        if (animation != NONE)
            indices[found++] = animation;
    }
    return found;
}

void update_model_animation_shadows(const media_visible_rows *region)
{
    if (!region || !animation_array.data || animation_array.high_water < 0)
        return;
    for (int16 i = 0; i < animation_array.high_water; ++i) {
        const model_animation_data *a = get_model_animation_data(i);
        shadow_rectangle r;
        if (!a || !saved_shadows[i] || a->frame == NONE || !shadow_of(a, &r))
            continue;
        const uint8 *frame = get_model_animation_shadow_map(a->definition, a->frame);
        if (!frame)
            continue;
        // World units to cells; the - 1 makes the last row and the right column inclusive, so a
        // rectangle ending exactly on a cell boundary does not reach into the next cell.
        const int32 first_row = r.y0 >> cell_shift, last_row = (r.y0 + r.height * texel_size - 1) >> cell_shift;
        const int32 left = r.x0 >> cell_shift, right = (r.x0 + r.width * texel_size - 1) >> cell_shift;
        auto row_in_view = [&](int32 row) { return row >= region->first_row && row < region->end_row; };
        if (!row_in_view(first_row) && !row_in_view(last_row))
            continue;
        bool seen = false;
        for (int32 row = max_of(first_row, region->first_row); row <= last_row && row < region->end_row && !seen;
             ++row) {
            // Spans are counted from the region's first row, and each one excludes its end column.
            const int16 *span = region->spans[row - region->first_row];
            seen = (left >= span[0] && left < span[1]) || (right >= span[0] && right < span[1]);
        }
        if (!seen)
            continue;
        const uint8 *saved = saved_shadows[i];
        // Each texel is worked out from the saved ground and not from what is there now, so laying
        // shadows again does not darken them further and the last frame's shadow disappears.
        // Ground saved as 200 becomes 90 under a frame texel of 90, and 200 again under one of
        // 255.
        for (int32 row = 0; row < r.height; ++row)
            for (int32 column = 0; column < r.width; ++column)
                if (uint8 *t = ground_texel(r.x0 + texel_size * column, r.y0 + texel_size * row, true))
                    *t = min_of(frame[row * r.row_length + column], saved[row * r.row_length + column]);
    }
}

void model_animation_palette_proc(marker_palette_entry *entry)
{
    // A tag that can't be loaded leaves NONE in the entry, and new_model_animation_from_marker
    // then places nothing for it.
    entry->definition_index = get_model_animation_definition(entry->definition_tag);
}

int16 new_model_animation_from_marker(marker_data *marker)
{
    marker_palette_entry *entry = get_marker_palette_entry(_marker_model_animation, marker->palette_index);
    // Cleared first, so each early return below leaves the marker without an instance.
    marker->instance = NONE;
    if (!entry || entry->definition_index == NONE)
        return NONE;
    // The cast through uint16 stops a negative value from spreading its sign into the upper half:
    // -1 is stored as 65535.
    const int32 location[6] = {marker->position.x, marker->position.y, marker->position.z, 0, 0,
                               int32(uint16(marker->values[5]))};
    const int16 index = new_model_animation(entry->definition_index, location);
    if (index == NONE)
        return NONE;
    // The salt takes the marker's identifier, which is what lets find_model_animation reach this
    // animation later.
    set_unique_datum_salt(&animation_array, index, marker->identifier);
    marker->instance = index;
    ++entry->placed_count;
    return index;
}

} // namespace vask
