// A stored 'obpc' record (256 big-endian bytes) taken as the camera's constants, then
// the rest of the input as camera keys and input strengths: motion updates, view
// builds and a 160 x 120 frame over a small generated map.
#include "cseries/byte_swapping.h"
#include "cseries/world_math.h"
#include "render/observer.h"
#include "render/render.h"
#include "render/render_world.h"
#include "render/shading_tables.h"

#include <cstring>
#include <vector>

using namespace vask;

namespace {

// The map points into the cells vector, so the vector must not be resized once the constructor has
// run, and a copy of this struct would still point at the first one's cells.
struct fuzz_world {
    std::vector<render_map_cell> cells;
    render_test_map map = {};
    bitmap_data *frame = nullptr;
    fuzz_world()
    {
        initialize_world_math();
        cells.resize(64 * 64);
        // The first field climbs by 37 a cell and wraps below 900: cell 24 holds 888, cell 25
        // holds 25, which puts steep steps between neighbours.
        for (int i = 0; i < 64 * 64; ++i)
            cells[size_t(i)] = {int16((i * 37) % 900), 0, 0, -1};
        map.width = map.height = 64;
        map.margins[0] = map.margins[1] = map.margins[2] = map.margins[3] = 3;
        map.cells = cells.data();
        map.local_team = NONE;
        set_render_test_map(&map);
        register_shading_table_builders();
        initialize_render();
        initialize_render_for_new_map();
        initialize_observer();
        // A row is 320 bytes: 160 pixels of two bytes each.
        frame = new_bitmap(160, 120, 320, _pixel_format_565, 0);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzz_world world;
    if (size < sizeof(observer_physics_constants))
        return 0;
    observer_physics_constants constants;
    std::memcpy(&constants, data, sizeof constants);
    byte_swap_records("obpc", &constants, int32(sizeof constants), 1, observer_physics_constants_definition);
    use_observer_physics_constants(&constants);
    const observer_location start = {32 * 512, 32 * 512, 0};
    set_observer_camera(&start, get_observer_camera());
    data += sizeof constants;
    size -= sizeof constants;
    // Six bytes drive one step; a shorter tail is ignored.
    for (size_t i = 0; i + 6 <= size; i += 6) {
        input_action action = {};
        action.bits[0] = uint32(data[i]) | (uint32(data[i + 1] & 3) << 8);
        world.map.flags = (data[i + 1] & 4) ? 0x80000u | 0x4000000u : 0u;
        set_observer_keeps_inside_map(!(data[i + 1] & 8));
        // The signed byte gives -4.0 to just under 4.0: 0xE0 is -32, so scale is -1.0 and the
        // first four parameters become -1, -2, 1 and -1.
        const float scale = float(int8(data[i + 2])) / 32.0f;
        set_observer_shake_parameters(scale, scale * 2, -scale, scale, float(data[i + 3]) / 64.0f);
        update_observer(&action);
        // The top two bits give -1 to 2, so 0xC1 starts a shake with 2. An odd last byte passes
        // NONE, an even one a multiple of 32 up to 4064.
        if (data[i + 4] & 1)
            start_camera_shake(int16(data[i + 4] >> 6) - 1, data[i + 5] & 1 ? NONE : int32(data[i + 5]) << 4, 30);
        view_data view = {};
        build_view_from_observer(&view, 1);
        if (data[i + 4] & 2) {
            view.destination = world.frame;
            render_view(&view);
        }
    }
    // The constants are a local of this call, so null replaces them before it returns.
    use_observer_physics_constants(nullptr);
    return 0;
}
