// Frames of a generated 128 x 128-cell terrain drawn along a camera path, moving (the
// colour map copied every frame) and at rest (dithered), at 1024 x 768 and 640 x 480,
// 32 and 16 bits; the landscape alone (no objects, no models); each mapper's pixels per
// second. Every figure is printed as a ratio to memcpy of the frame's bytes.
#include "bench_ratios.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/world_math.h"
#include "render/render_maps.h"
#include "render/render_world.h"
#include "render/shading_tables.h"
#include "render/texture_mappers.h"

#include <cstring>
#include <string>
#include <vector>

using namespace vask;

namespace {

// Owns all the data the landscape benchmarks draw from: the cells, the level-of-detail codes and
// the lookup tables. The map and the renderer are given raw pointers into these vectors, so after
// construction the vectors must not be resized and the object must stay where it is; world() keeps
// the one instance for the life of the program.
struct bench_world {
    std::vector<render_map_cell> cells;
    std::vector<uint16> lod;
    render_test_map map = {};
    std::vector<uint8> shading16, shading32, mixing;
    bench_world()
    {
        initialize_world_math();
        constexpr int size = 128;
        cells.resize(size * size);
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c) {
                const int h = int(600 * (angle_sine(c * 900) + angle_cosine(r * 700)) / 16384);
                cells[size_t(r * size + c)] = {int16(h), 0, 0, -1};
            }
        // One code for each 2 x 2 block of cells, 64 x 64 = 4,096 in all. Since 64 leaves a
        // remainder of 4 when divided by 5, the marked blocks shift one column per row and form
        // diagonals instead of lining up in columns.
        lod.resize(size_t(size / 2) * (size / 2));
        for (size_t i = 0; i < lod.size(); ++i)
            lod[i] = (i % 5 == 0) ? 0x00FF : 0;
        map.width = map.height = size;
        map.margins[0] = map.margins[1] = map.margins[2] = map.margins[3] = 4;
        map.cells = cells.data();
        map.lod_codes = lod.data();
        map.local_team = NONE;
        // Every submesh gets the same 256 x 256 colour and shadow texels, whatever its
        // coordinates. They are filled on the first call, and being static they keep the returned
        // pointers valid after the call.
        map.submesh_texture = [](int32 sx, int32 sy, bool shadow) -> const uint8 * {
            static std::vector<uint8> colors, shadows;
            if (colors.empty()) {
                colors.resize(256 * 256);
                shadows.resize(256 * 256);
                for (int i = 0; i < 256 * 256; ++i) {
                    // Values run from 1 to 40, never 0. At i = 4112 (row 16, column 16) it is 257
                    // ^ 1 = 256, 256 % 40 = 16, so the texel is 17.
                    colors[size_t(i)] = uint8(1 + ((i >> 4) ^ (i >> 12)) % 40);
                    // Stays between 96 and 255, so the cast to a byte loses nothing.
                    shadows[size_t(i)] = uint8(96 + (i * 7) % 160);
                }
            }
            (void)sx;
            (void)sy;
            return shadow ? shadows.data() : colors.data();
        };
        set_render_test_map(&map);
        register_shading_table_builders();
        initialize_render();
        initialize_render_for_new_map();
        // 64 rows of 256 two-byte pixels here and 256 rows of 256 four-byte pixels below;
        // use_format passes the same row counts, so the sizes have to change together.
        shading16.resize(64 * 256 * 2);
        shading32.resize(256 * 256 * 4);
        for (int i = 0; i < 64 * 256; ++i) {
            // A multiplicative scramble that gives neighbouring entries unrelated colours: the
            // product wraps at 32 bits and its upper half is kept, so i = 1 gives 0x9E37.
            const uint16 p = uint16((i * 2654435761u) >> 16);
            std::memcpy(&shading16[size_t(i) * 2], &p, 2);
        }
        for (int i = 0; i < 256 * 256; ++i) {
            // The same scramble with the top byte forced to 0xFF: i = 1 gives 0xFF3779B1.
            const uint32 p = uint32(i * 2654435761u) | 0xFF000000u;
            std::memcpy(&shading32[size_t(i) * 4], &p, 4);
        }
        // The mean of the two bytes of the index: entry 0x40C0 is (64 + 192) / 2 = 128. The
        // largest, (255 + 255) / 2, still fits a byte.
        mixing.resize(65536);
        for (int i = 0; i < 65536; ++i)
            mixing[size_t(i)] = uint8(((i >> 8) + (i & 255)) / 2);
    }
    // Sets the mappers and the landscape tables as a pair. The choice outlasts the call, so it has
    // to be made again before drawing to a bitmap of another format.
    void use_format(int16 format)
    {
        select_texture_mappers_for_format(format);
        if (format == _pixel_format_8888)
            set_landscape_tables(shading32.data(), 256, mixing.data());
        else
            set_landscape_tables(shading16.data(), 64, mixing.data());
    }
};

// Built on the first call, which lets main set up error handling and the log before the
// constructor runs. Callers reach it ahead of their timing loop, so the set-up is not counted.
bench_world &world()
{
    static bench_world w;
    return w;
}

// Draws one whole view per iteration into a single bitmap allocated outside the timing. The step
// count starts at 0 on each call, so when the library calls again with more iterations the camera
// repeats the same path from its start.
void frame(benchmark::State &state, int16 width, int16 height, int16 format, bool moving, uint32 extra_flags)
{
    world().use_format(format);
    const int16 bytes = format == _pixel_format_8888 ? 4 : 2;
    bitmap_data *bitmap = new_bitmap(width, height, int16(width * bytes), format, 0);
    int step = 0;
    for (auto _ : state) {
        view_data v = {};
        v.destination = bitmap;
        v.flags = extra_flags | (moving ? 0u : uint32(_view_dithered_landscape));
        v.field_of_view = 50.0f;
        v.vertical_scale_divisor = v.horizontal_scale_divisor = 1.0f;
        v.vertical_centre_offset = -0.14285715f;
        // At rest t stays 0, so every iteration draws the same view.
        const int32 t = moving ? step++ : 0;
        // The remainders keep the camera from 20 up to 100 cells along x and from 30 up to 90
        // along y, inside the 128-cell map at 512 units a cell. At t = 500, x is 10240 + 48500 %
        // 40960 = 17780. It jumps back when a remainder wraps, for x first at t = 423.
        v.camera = {20 * 512 + (t * 97) % (80 * 512), 30 * 512 + (t * 53) % (60 * 512), 4096};
        v.facing = angle(8192 + t * 300);
        v.pitch = 60620;
        render_view(&v);
        benchmark::DoNotOptimize(bitmap->base);
    }
    free_memory(bitmap);
}

// The yardstick for the frame figures: a plain copy of as many bytes as the frame holds. Both
// buffers are written when constructed, so first-touch page faults fall outside the timing.
void copy_frame(benchmark::State &state, int16 width, int16 height, int16 bytes)
{
    std::vector<uint8> a(size_t(width) * height * bytes, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        // Nothing reads b, so without this and the line above the compiler could drop the copy.
        benchmark::ClobberMemory();
    }
}

// One big landscape triangle over the whole 640 x 480 frame: pixels per second.
void landscape_mapper(benchmark::State &state, int16 format, bool dithered)
{
    world().use_format(format);
    allocate_volatile_maps();
    const int16 bytes = format == _pixel_format_8888 ? 4 : 2;
    bitmap_data *bitmap = new_bitmap(640, 480, int16(640 * bytes), format, 0);
    render_vertex v[3] = {};
    v[0].screen_x = 0, v[0].screen_y = 0;
    v[1].screen_x = 1280, v[1].screen_y = 960;
    v[2].screen_x = 0, v[2].screen_y = 960;
    render_triangle_item item = {};
    item.header.flags = dithered ? uint32(_item_dithered) : 0u;
    item.corners[0] = {&v[0], 0, 0};
    item.corners[1] = {&v[1], 40, 30};
    item.corners[2] = {&v[2], 0, 30};
    for (auto _ : state) {
        map_landscape_triangle(bitmap, &item);
        benchmark::DoNotOptimize(bitmap->base);
    }
    state.counters["pixels/s"] = benchmark::Counter(double(state.iterations()) * 640 * 480 * 3 / 4,
                                                    benchmark::Counter::kIsRate);
    free_memory(bitmap);
}

void model_mapper(benchmark::State &state, int16 format, bool blended)
{
    const int16 bytes = format == _pixel_format_8888 ? 4 : 2;
    bitmap_data *bitmap = new_bitmap(640, 480, int16(640 * bytes), format, 0);
    // Texels run from 1 to 200, so none is 0.
    std::vector<uint8> texels(128 * 128);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8(1 + i % 200);
    // A header on the stack that borrows the texels; only the destination bitmap is freed at the
    // end. Both sides are 128, which is what makes the power-of-two flag true.
    bitmap_data texture = {};
    texture.width = texture.height = 128;
    texture.flags = _bitmap_power_of_two;
    texture.base = texels.data();
    texture.data_size = uint32(texels.size());
    // The mean of two five-bit fields of the index, bits 5 to 9 and bits 0 to 4: entry 676 is (21
    // + 4) / 2 = 12. The upper four bits are ignored, so the pattern repeats every 1,024 entries.
    std::vector<uint8> table(16384);
    for (int i = 0; i < 16384; ++i)
        table[size_t(i)] = uint8((((i >> 5) & 31) + (i & 31)) / 2);
    const triangle_resources res = {&texture, format == _pixel_format_8888 ? world().shading32.data()
                                                                             : world().shading16.data(),
                                    {table.data(), table.data()}};
    render_vertex v[3] = {};
    v[1].screen_x = 1280, v[1].screen_y = 960;
    v[2].screen_x = 0, v[2].screen_y = 960;
    render_triangle_item item = {};
    item.level = blended ? 0x8000 : 0;
    item.corners[0] = {&v[0], 0, 0};
    item.corners[1] = {&v[1], 65536 * 4, 65536 * 3};
    item.corners[2] = {&v[2], 0, 65536 * 3};
    for (auto _ : state) {
        map_textured_triangle(bitmap, &item, &res, false);
        benchmark::DoNotOptimize(bitmap->base);
    }
    state.counters["pixels/s"] = benchmark::Counter(double(state.iterations()) * 640 * 480 * 3 / 4,
                                                    benchmark::Counter::kIsRate);
    free_memory(bitmap);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    initialize_error_handling("Vask II");
    set_log_stream(nullptr);
    struct size_case {
        int16 w, h, format;
        const char *name;
    } sizes[] = {{1024, 768, _pixel_format_8888, "1024x768x32"},
                 {640, 480, _pixel_format_8888, "640x480x32"},
                 {1024, 768, _pixel_format_565, "1024x768x16"},
                 {640, 480, _pixel_format_565, "640x480x16"}};
    // Registration only stores the closures; they run later, inside RunSpecifiedBenchmarks. That
    // is why they capture the size case by value and not the loop's reference.
    for (const size_case &s : sizes) {
        const std::string n = s.name;
        const int16 bytes = s.format == _pixel_format_8888 ? 4 : 2;
        benchmark::RegisterBenchmark(("memcpy/" + n).c_str(), [s, bytes](benchmark::State &st) {
            copy_frame(st, s.w, s.h, bytes);
        });
        benchmark::RegisterBenchmark(("frame_moving/" + n).c_str(), [s](benchmark::State &st) {
            frame(st, s.w, s.h, s.format, true, 0);
        });
        benchmark::RegisterBenchmark(("frame_at_rest/" + n).c_str(), [s](benchmark::State &st) {
            frame(st, s.w, s.h, s.format, false, 0);
        });
        // The camera moves here too, so the gap between this figure and frame_moving, not
        // frame_at_rest, shows what objects and models cost.
        benchmark::RegisterBenchmark(("landscape_only/" + n).c_str(), [s](benchmark::State &st) {
            frame(st, s.w, s.h, s.format, true, _view_no_objects | _view_no_models);
        });
    }
    for (int16 format : {_pixel_format_565, _pixel_format_8888}) {
        const std::string f = format == _pixel_format_565 ? "16" : "32";
        benchmark::RegisterBenchmark(("landscape_mapper_plain/" + f).c_str(),
                                     [format](benchmark::State &st) { landscape_mapper(st, format, false); });
        benchmark::RegisterBenchmark(("landscape_mapper_dithered/" + f).c_str(),
                                     [format](benchmark::State &st) { landscape_mapper(st, format, true); });
        benchmark::RegisterBenchmark(("model_mapper_opaque/" + f).c_str(),
                                     [format](benchmark::State &st) { model_mapper(st, format, false); });
        benchmark::RegisterBenchmark(("model_mapper_blended/" + f).c_str(),
                                     [format](benchmark::State &st) { model_mapper(st, format, true); });
    }
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names are rebuilt from the same parts as at registration and must match them exactly:
    // "frame_moving/640x480x16" is set against "memcpy/640x480x16". The mapper benchmarks have no
    // memcpy partner and report pixels per second instead.
    for (const size_case &s : sizes) {
        const std::string n = s.name, base = "memcpy/" + n;
        for (const char *kind : {"frame_moving/", "frame_at_rest/", "landscape_only/"})
            reporter.print_ratio((kind + n).c_str(), base.c_str());
    }
    std::printf("render pool high-water mark: %u of %u bytes\n", unsigned(render_memory_pool_high_water()),
                unsigned(render_memory_pool_size));
    benchmark::Shutdown();
    return 0;
}
