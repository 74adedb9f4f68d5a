// The narration's scrolling text: one pass (a step up and the draw of the fading
// rows) of a 520 x 160 item against a memcpy of the same item's pixels; the film
// chooser's dialog opened and drawn at 640 x 480 against a fill of the port; and the
// resident memory once the chooser is open, against 64 MB.
#include "bench_ratios.h"
#include "bitmap_dialogs/dialog_definitions.h"
#include "bitmap_dialogs/dialogs.h"
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/world_math.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/game_item_types.h"
#include "interface/interface.h"
#include "interface/picture_controls.h"
#include "render/shading_tables.h"
#include "shell/world_clock.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"
#include "support/interface_on_sample_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

using namespace vask;

namespace {

// Scrolls a narration item, opens and draws a dialog, and times both against plain memory work on
// the same bitmap. set_up must succeed before a benchmark runs, because it makes the port and the
// narration dialog that the benchmarks share through file-scope pointers and use without checking.
// After the timed runs, main prints two ratios by benchmark name, then opens the chooser once more
// to measure memory.
constexpr int16 item_width = 520, item_height = 160;
bitmap_data *port = nullptr;
dialog *narration = nullptr;
std::string briefing;

bool set_up()
{
    initialize_error_handling("bench");
    set_log_stream(std::fopen("/dev/null", "w"));
    // mkdtemp writes the folder's final name over the X's, so this has to be a writable array and
    // not a pointer to a literal. The chdir makes relative paths used from here on fall inside the
    // new folder.
    char pattern[] = "/tmp/vask_controls_bench_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0)
        return false;
    initialize_tag_files();
    create_tag_folders();
    start_interface_on_sample_data();
    register_standard_dialog_item_types();
    register_game_dialog_item_types();
    // A row is 1280 bytes: 640 pixels of two bytes each.
    port = new_bitmap(640, 480, 1280, _pixel_format_1555, 0);
    narration = new_dialog(four_cc("none"), nullptr, nullptr, int16(NONE), 0);
    // The order is top, left, bottom, right, so the item covers rows 300 to 459 and columns 60 to
    // 579, inside the 640 x 480 port.
    const screen_rectangle r{300, 60, int16(300 + item_height), int16(60 + item_width)};
    add_dialog_item(narration, scrolling_text_control_type, 3, &r, nullptr);
    // Forty sentences of 78 characters give 3120, each ended by a carriage return. The string
    // lives at file scope, so the pointer passed below stays valid after set_up returns, as long
    // as briefing is not changed.
    for (int i = 0; i < 40; ++i)
        briefing += "Hold the shallow crossing before the enemy brings his archers over the river.\r";
    const rgb_color white{65535, 65535, 65535, 0};
    set_scrolling_text(narration, 3, 0, &white, get_interface_font(4), briefing.c_str());
    return narration != nullptr;
}

void narration_pass(benchmark::State &state)
{
    dialog_item_draw_parameters draw{port, 0};
    dialog_item *item = get_dialog_item(narration, 3);
    for (auto _ : state) {
        step_scrolling_text(narration, 3);
        // Going back to the start keeps text moving through the item however many iterations are
        // run; otherwise later passes would time a finished scroll.
        if (scrolling_text_finished(narration, 3))
            get_scrolling_text_record(narration, 3)->position = 0;
        send_dialog_item_message(narration, item, _item_draw, &draw);
        benchmark::DoNotOptimize(port->base);
    }
}
BENCHMARK(narration_pass);

void item_memcpy(benchmark::State &state)
{
    std::vector<uint8> copy(size_t(item_width) * 2 * item_height);
    for (auto _ : state) {
        // The copy goes row by row because the item's rows are 1040 bytes long but lie 1280 bytes
        // apart in the port.
        for (int16 y = 0; y < item_height; ++y)
            std::memcpy(copy.data() + size_t(y) * item_width * 2, bitmap_pixel_address(port, 60, int16(300 + y)),
                        size_t(item_width) * 2);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(item_memcpy);

void film_chooser_open_and_draw(benchmark::State &state)
{
    for (auto _ : state) {
        // Opening and disposing are both inside the timed loop, so the figure covers the dialog's
        // whole life and no dialogs pile up between iterations.
        dialog *d = new_dialog(four_cc("serd"), nullptr, nullptr, int16(NONE), _dialog_centered);
        draw_dialogs(port);
        dispose_dialog(d);
        benchmark::DoNotOptimize(port->base);
    }
}
BENCHMARK(film_chooser_open_and_draw);

void port_fill(benchmark::State &state)
{
    const screen_rectangle whole{0, 0, 480, 640};
    const rgb_color grey{30000, 30000, 30000, 0};
    for (auto _ : state) {
        draw_rectangle(port, &grey, &whole, nullptr, 0, nullptr);
        benchmark::DoNotOptimize(port->base);
    }
}
BENCHMARK(port_fill);

// The process's resident set in kilobytes, 0 when unknown.
long resident_kilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    // Reads word by word until the label, then takes the number after it: "VmRSS: 51200 kB" gives
    // 51200. If the file cannot be opened, the loop ends at once and the result is 0.
    while (status >> word)
        if (word == "VmRSS:") {
            long kilobytes = 0;
            status >> kilobytes;
            return kilobytes;
        }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (!set_up())
        return 1;
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("narration_pass", "item_memcpy");
    reporter.print_ratio("film_chooser_open_and_draw", "port_fill");
    // The data loaded as at the main menu, with the film chooser open.
    dialog *chooser = new_dialog(four_cc("serd"), nullptr, nullptr, int16(NONE), _dialog_centered);
    draw_dialogs(port);
    // The limit is 65536 kilobytes, so a resident set of 51200 prints as 0.78; an unknown size
    // prints as 0.00.
    std::printf("%-36s / %-34s = %6.2f\n", "resident memory, film chooser open", "64 MB",
                double(resident_kilobytes()) / (64.0 * 1024.0));
    if (chooser)
        dispose_dialog(chooser);
    return 0;
}
