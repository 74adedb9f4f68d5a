// Presenting a full frame (blit_to_screen) in each mode of the display's depth
// against memcpy of the same bytes, and rectangle and polygon fills in pixels per
// second. Start it on an X display of depth 16 or 24 (xvfb-run -s "-screen 0
// 1024x768x16"); with no display the fills alone are measured.
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "graphics/drawing.h"
#include "graphics/screen.h"
#include "render/shading_tables.h"

#include <SDL/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace vask;

namespace {

// Measures presenting frames on a real display and filling shapes in memory. With a usable
// display, main starts the screen and registers a present case and a copy case for each of three
// modes; the fills are registered either way and draw into their own bitmaps. The present cases
// share the global screen state: open_mode stores the wanted device and mode there and hands the
// previous pair to change_screen_mode. Registration has to precede the run, and a present case
// switches the mode itself, so it does not depend on which case ran before it.
void open_mode(int16 mode)
{
    screen_state *s = get_screen_state();
    const int16 previous_device = s->device, previous_mode = s->mode;
    s->device = 0;
    s->mode = mode;
    change_screen_mode(previous_device, previous_mode);
}

void present_frame(benchmark::State &state, int16 mode)
{
    // The mode is switched before the rectangle and depth are read, because the byte count has to
    // describe the frame being presented.
    open_mode(mode);
    screen_rectangle r;
    get_screen_rectangle(&r);
    // The right and bottom edges serve as width and height. At 640 x 480 and a depth of 16 this
    // gives 614400 bytes.
    const int64 bytes = int64(r.right) * r.bottom * (get_screen_state()->depth / 8);
    for (auto _ : state)
        blit_to_screen(nullptr, nullptr, &r, &r);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetLabel(std::to_string(r.right) + "x" + std::to_string(r.bottom) + "x" +
                   std::to_string(get_screen_state()->depth));
}

void copy_frame(benchmark::State &state, int16 width, int16 height, int bits)
{
    // The first factor is widened so that the product is computed as size_t. The division gives
    // whole bytes per pixel, so 16 bits count as 2.
    const size_t bytes = size_t(width) * height * (bits / 8);
    std::vector<uint8> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler assume memory is read and written here, so it cannot drop or merge
        // the repeated copies.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64(bytes));
}

// Lets unique_ptr release a bitmap through free_memory, since new_bitmap's result is not meant for
// delete.
struct bitmap_deleter {
    void operator()(bitmap_data *b) const { free_memory(b); }
};

std::vector<uint8> average_table()
{
    std::vector<uint8> t(transparency_table_size);
    build_transparency_table(_transparency_plain_blend, t.data());
    return t;
}

void fill_rectangle(benchmark::State &state)
{
    // The arguments are the pixel format and the translucency, in the order main registers them.
    const int16 format = int16(state.range(0));
    const uint16 translucency = uint16(state.range(1));
    std::unique_ptr<bitmap_data, bitmap_deleter> b(
        new_bitmap(640, 480, int16(640 * bitmap_pixel_format_bytes[format]), format, 0));
    const std::vector<uint8> table = average_table();
    rgb_color c;
    set_rgb_color(&c, 0x8000, 0x4000, 0xC000);
    screen_rectangle r;
    set_rectangle(&r, 0, 0, 640, 480);
    for (auto _ : state) {
        draw_rectangle(b.get(), &c, &r, nullptr, translucency, table.data());
        benchmark::ClobberMemory();
    }
    // Items are pixels, 307200 for one fill, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}

void fill_polygon(benchmark::State &state)
{
    const int16 format = int16(state.range(0));
    const uint16 translucency = uint16(state.range(1));
    std::unique_ptr<bitmap_data, bitmap_deleter> b(
        new_bitmap(640, 480, int16(640 * bitmap_pixel_format_bytes[format]), format, 0));
    const std::vector<uint8> table = average_table();
    point2d points[24];
    // The corners lie on an ellipse around (320, 240) with radii 300 and 220. Point 0 is (620,
    // 240) and point 6 is (320, 460), so the outline stays inside the 640 x 480 bitmap.
    for (int i = 0; i < 24; ++i) {
        const double a = i * 2 * 3.14159265358979 / 24;
        points[i] = {int16(320 + std::lround(300 * std::cos(a))), int16(240 + std::lround(220 * std::sin(a)))};
    }
    rgb_color c;
    set_rgb_color(&c, 0x8000, 0x4000, 0xC000);
    // The pixels one fill covers, counted once.
    draw_polygon(b.get(), &c, nullptr, 0, nullptr, points, 24);
    rgb_color black;
    set_rgb_color(&black, 0, 0, 0);
    int64 covered = 0;
    // The opaque fill above leaves this value in the pixels it covers, so counting matches gives
    // the polygon's area as drawn. It must happen before the timed fills, which may blend and
    // leave other values.
    const uint32 value = pixel_value_for_color(format, &c, 0);
    for (int16 y = 0; y < 480; ++y)
        for (int16 x = 0; x < 640; ++x) {
            const uint8 *p = bitmap_pixel_address(b.get(), x, y);
            // The pixel is read at the width of its format, four bytes for 8888 and two otherwise.
            const uint32 v = format == _pixel_format_8888 ? *reinterpret_cast<const uint32 *>(p)
                                                          : *reinterpret_cast<const uint16 *>(p);
            covered += v == value;
        }
    for (auto _ : state) {
        draw_polygon(b.get(), &c, nullptr, translucency, table.data(), points, 24);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * covered);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    initialize_error_handling("Vask II");
    set_log_stream(nullptr);
    // Without DISPLAY the && stops before SDL_Init, so SDL is not started at all.
    const bool display = std::getenv("DISPLAY") && SDL_Init(SDL_INIT_VIDEO) == 0;
    if (display) {
        // The hooks are reset to their defaults first, and then the one for windowed operation is
        // set, before initialize_screen runs.
        get_screen_hooks() = screen_hooks{};
        get_screen_hooks().windowed = [] { return true; };
        initialize_screen();
        for (int16 mode = 0; mode < 3; ++mode) {
            const screen_mode &m = get_screen_device(0)->modes[mode];
            const int bits = get_screen_state()->depth;
            const std::string size = std::to_string(m.width) + "x" + std::to_string(m.height) + "x" +
                                     std::to_string(bits);
            // Wall time: the X server's share of the copy happens in another process.
            benchmark::RegisterBenchmark(("blit_to_screen/" + size).c_str(),
                                         [mode](benchmark::State &s) { present_frame(s, mode); })
                ->UseRealTime();
            // The mode and depth are captured by value because the lambda runs later, from
            // RunSpecifiedBenchmarks, when this loop's variables are gone.
            benchmark::RegisterBenchmark(("memcpy/" + size).c_str(), [m, bits](benchmark::State &s) {
                copy_frame(s, m.width, m.height, bits);
            })->UseRealTime();
        }
    }
    // Both fills get the same four argument pairs: two pixel formats, opaque and at 0x8000, about
    // half of the 16-bit range.
    for (auto *b : {benchmark::RegisterBenchmark("draw_rectangle", fill_rectangle),
                    benchmark::RegisterBenchmark("draw_polygon", fill_polygon)})
        b->ArgNames({"format", "translucency"})
            ->Args({_pixel_format_565, 0})
            ->Args({_pixel_format_8888, 0})
            ->Args({_pixel_format_565, 0x8000})
            ->Args({_pixel_format_8888, 0x8000});
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
