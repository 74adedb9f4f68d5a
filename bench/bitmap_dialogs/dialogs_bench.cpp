// The dialog toolkit's drawing: opening the sample data's test dialog and drawing it
// whole into an off-screen port of 640 x 480 and of 1024 x 768; drawing it again
// after one control (the OK button, then the slider) was invalidated; and, as the
// baseline of the same run, one opaque fill of the whole port.
#include "bench_ratios.h"
#include "bitmap_dialogs/dialog_definitions.h"
#include "bitmap_dialogs/dialogs.h"
#include "bitmap_dialogs/slider_control.h"
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/machine.h"
#include "cseries/world_math.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "render/shading_tables.h"
#include "sample_data/content/test_dialog.h"
#include "sample_data/encoders/bitmap_dialogs.h"
#include "shell/world_clock.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"
#include "support/interface_on_sample_data.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace vask;
using namespace sample_data;

namespace {

// Measures dialog drawing on off-screen ports whose height comes from the benchmark argument, and
// relates the times to a plain fill of the same port. The cases that open a dialog call start()
// first: its first call enters a scratch directory, loads the sample data and registers the dialog
// item types, and later calls return the remembered outcome. When it fails, those cases report an
// error and draw nothing, while the fill runs regardless. The redraw cases share one routine that
// opens and draws the dialog before timing begins.
bool start()
{
    // started is set before the work, so a failed first attempt is not repeated: ready stays false
    // for later callers.
    static bool started = false, ready = false;
    if (started)
        return ready;
    started = true;
    initialize_error_handling("bench");
    set_log_stream(std::fopen("/dev/null", "w"));
    char pattern[] = "/tmp/vask_dialog_bench_XXXXXX";
    // mkdtemp writes the generated name over the X characters, so pattern has to be a writable
    // array, and chdir then sees the finished name.
    if (!mkdtemp(pattern) || chdir(pattern) != 0)
        return false;
    initialize_tag_files();
    create_tag_folders();
    if (!start_interface_on_sample_data())
        return false;
    register_standard_dialog_item_types();
    ready = true;
    return true;
}

struct port {
    bitmap_data *bitmap;
    // A row takes two bytes per pixel in this format, so a width of 1024 gives rows of 2048 bytes.
    explicit port(int16 width, int16 height) : bitmap(new_bitmap(width, height, int16(width * 2), _pixel_format_1555, 0)) {}
    ~port() { free_memory(bitmap); }
};

// A height of 768 gives 1024 and any other height gives 640, so one benchmark argument settles
// both dimensions.
int16 port_width(int64 height) { return height == 768 ? int16(1024) : int16(640); }

void fill_port(benchmark::State &state)
{
    port p(port_width(state.range(0)), int16(state.range(0)));
    const rgb_color grey = {30000, 30000, 30000, 0};
    screen_rectangle whole;
    set_rectangle(&whole, 0, 0, p.bitmap->width, p.bitmap->height);
    for (auto _ : state) {
        draw_rectangle(p.bitmap, &grey, &whole, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(p.bitmap->base[0]);
    }
}

void open_and_draw(benchmark::State &state)
{
    if (!start()) {
        state.SkipWithError("no sample data");
        return;
    }
    port p(port_width(state.range(0)), int16(state.range(0)));
    for (auto _ : state) {
        // Opening and disposal are timed along with the drawing. Disposing inside the loop keeps
        // dialogs from piling up, so a later iteration does not find the earlier ones still open.
        dialog *d = new_dialog(test_dialog_code, nullptr, nullptr, int16(NONE), _dialog_centered);
        draw_dialogs(p.bitmap);
        dispose_dialog(d);
    }
}

// The whole dialog drawn again, and one control after its invalidation.
void redraw(benchmark::State &state, int16 item)
{
    if (!start()) {
        state.SkipWithError("no sample data");
        return;
    }
    port p(port_width(state.range(0)), int16(state.range(0)));
    dialog *d = new_dialog(test_dialog_code, nullptr, nullptr, int16(NONE), _dialog_centered);
    set_slider_range(d, _test_slider, 0, 100);
    set_slider_value(d, _test_slider, 40);
    // This draw is outside the timing, so the first iteration does not pay for the dialog's first
    // appearance.
    draw_dialogs(p.bitmap);
    for (auto _ : state) {
        // NONE selects the whole dialog; any other value is passed on as the item to redraw.
        if (item == NONE)
            redraw_dialog(d);
        else
            redraw_dialog_item(d, item);
        draw_dialogs(p.bitmap);
    }
    dispose_dialog(d);
}

void redraw_whole_dialog(benchmark::State &state) { redraw(state, int16(NONE)); }
void redraw_ok_button(benchmark::State &state) { redraw(state, _test_ok); }
void redraw_slider(benchmark::State &state) { redraw(state, _test_slider); }

} // namespace

// The argument becomes part of the reported name, as in fill_port/480, and the pairs in main must
// match these names exactly or their ratio is not printed.
BENCHMARK(fill_port)->Arg(480)->Arg(768);
BENCHMARK(open_and_draw)->Arg(480)->Arg(768);
BENCHMARK(redraw_whole_dialog)->Arg(480);
BENCHMARK(redraw_ok_button)->Arg(480);
BENCHMARK(redraw_slider)->Arg(480);

int main(int argc, char **argv)
{
    // The single controls are divided by the whole redraw, not by the fill, so their ratios show
    // what redrawing one item costs as a share of redrawing everything.
    return run_benchmarks_printing_ratios(argc, argv,
                                          {{"open_and_draw/480", "fill_port/480"},
                                           {"open_and_draw/768", "fill_port/768"},
                                           {"redraw_whole_dialog/480", "fill_port/480"},
                                           {"redraw_ok_button/480", "redraw_whole_dialog/480"},
                                           {"redraw_slider/480", "redraw_whole_dialog/480"}});
}
