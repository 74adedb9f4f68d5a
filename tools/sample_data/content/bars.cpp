// The bars around the game view at 640, 800 and 1024 pixels wide: the control bar
// ('icb6', 'icb8', 'icb1': its dialog and the collection of its pictures, one code)
// with its order and formation buttons, the status bar ('isb6', 'isb8', 'isb1') with
// the portrait well, the panel, the texts and the menu, map, drawing and tips
// buttons, and the control bar's chat labels ('incb').
#include "sample_data/content/art.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/bitmap_dialogs.h"
#include "sample_data/encoders/graphics.h"

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "cseries/string_utilities.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace sample_data {

using namespace vask;

namespace {

struct bar_size {
    tag control_code, status_code;
    int16 width, height;
    int16 button_count, button_width;
};

const bar_size bar_sizes[] = {
    {four_cc("icb6"), four_cc("isb6"), 640, 480, 13, 48},
    {four_cc("icb8"), four_cc("isb8"), 800, 600, 17, 46},
    {four_cc("icb1"), four_cc("isb1"), 1024, 768, 20, 50},
};

constexpr int16 control_height = 32, button_height = 28;
constexpr int16 status_height = 64;

// The labels of the control bar's buttons by kind (formations carry pictures only).
const char *control_label(int16 kind)
{
    static const char *const labels[] = {"Chat", "Stop", "Hold", "Scatter", "Spread", "Special"};
    if (kind < 6)
        return labels[kind];
    return kind == 16 ? "Ally" : "";
}

// The kinds along each layout's buttons (the interface's layout tables).
const int16 control_kinds[3][20] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 13, 14, 15},
    {0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {0, 17, 17, 17, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
};

// A strip of carved stone: dark grey with a gold rule along the edge next to the view.
painter bar_background(int16 height, bool rule_at_top)
{
    return [=](int x, int y) {
        const int edge = rule_at_top ? y : height - 1 - y;
        if (edge == 0)
            return shade(gold, 26);
        if (edge == 1)
            return shade(gold, 14);
        const int grain = int((x * 7 + y * 13) % 5);
        return shade(grey, 6 + grain / 2 + (x % 64 == 0 ? 2 : 0));
    };
}

// The dots of a formation's picture, cell by cell on a 5 x 5 grid.
bool formation_dot(int n, int gx, int gy)
{
    switch (n % 10) {
    case 0: return gy == 2;                                    // line
    case 1: return gx == 2;                                    // column
    case 2: return std::abs(gx - 2) == gy && gy <= 2;      // wedge
    case 3: return (gx + gy) % 2 == 0;                         // loose
    case 4: return gy == 1 || gy == 3;                         // two ranks
    case 5: return gx == 0 || gx == 4 || gy == 0 || gy == 4;   // box
    case 6: return gx == gy;                                   // echelon
    case 7: return (gx - 2) * (gx - 2) + (gy - 2) * (gy - 2) == 4 || (gx == 2 && gy == 2);   // circle
    case 8: return gy == 4 - std::abs(gx - 2) && gy >= 2;      // crescent
    default: return gx == 2 || gy == 2;                        // cross
    }
}

painter button_face(int16 w, int16 h, ramp r, bool pressed, int formation)
{
    const painter back = bevel(w, h, r, pressed ? 16 : 11, pressed);
    return [=](int x, int y) {
        if (formation >= 0) {
            const int cell = (h - 8) / 5;
            const int gx = (x - (w - cell * 5) / 2), gy = (y - 4 - (pressed ? 1 : 0));
            if (gx >= 0 && gy >= 0 && gx < cell * 5 && gy < cell * 5 && gx % cell >= 1 && gy % cell >= 1 &&
                formation_dot(formation, gx / cell, gy / cell))
                return shade(gold, 28);
        }
        return back(x, y);
    };
}

// Two frames (normal, pressed) in each of views (one view, or off and on for toggles).
void add_button(art_collection &a, const char *name, int16 w, int16 h, ramp r, int views, int formation,
                ramp on_ramp = green)
{
    std::vector<std::vector<int16>> steps(2);
    for (int pressed = 0; pressed < 2; ++pressed)
        for (int view = 0; view < views; ++view)
            steps[size_t(pressed)].push_back(a.add_frame(art(name, w, h, button_face(w, h, view ? on_ramp : r, pressed, formation)),
                                                         point2d{int16(w / 2), int16(h / 2)}));
    a.add_sequence(name, steps);
}

built_collection control_bar_art(const bar_size &size)
{
    art_collection a;
    a.c.colors = palette();
    a.add_sequence("background", {{a.add_frame(art("control bar", size.width, control_height,
                                                    bar_background(control_height, true)))}});
    add_button(a, "order", size.button_width, button_height, blue, 1, -1);
    for (int n = 0; n < 10; ++n)
        add_button(a, "formation", size.button_width, button_height, teal, 1, n);
    return a.c;
}

built_dialog control_bar_dialog(const bar_size &size, int layout)
{
    built_dialog d;
    d.rect = box(int16(size.height - control_height), 0, size.height, size.width);
    const int16 left = int16((size.width - size.button_count * size.button_width) / 2);
    for (int16 i = 0; i < size.button_count; ++i) {
        const int16 x = int16(left + i * size.button_width);
        d.items.push_back({button_control_type, int16(i + 1), box(2, x, int16(2 + button_height), int16(x + size.button_width - 2)),
                           control_label(control_kinds[layout][i])});
    }
    return d;
}

// The status bar's collection: 0 map, 3 menu, 4 tips, 5 drawing mode (toggles: off
// and on), 6 clear drawing, 2 the pips, 7 the background, 8 the portrait's frame,
// 9 the swatches (panel text, title, game type, text page).
built_collection status_bar_art(const bar_size &size)
{
    art_collection a;
    a.c.colors = palette();
    add_button(a, "map", 56, 24, blue, 2, -1);               // 0
    a.placeholder("unused 1");
    {
        std::vector<int16> pips;
        for (int kind = 0; kind < 4; ++kind)
            pips.push_back(a.add_frame(art("pip", 8, 8, [kind](int x, int y) {
                const int cx = x - 4, cy = y - 4;
                return cx * cx + cy * cy <= 9 ? shade(kind % 2 ? red : gold, 24) : uint8(0);
            }), point2d{8, 4}));
        a.add_sequence("pips", {{pips[0]}, {pips[1]}, {pips[2]}, {pips[3]}});   // 2
    }
    add_button(a, "menu", 56, 24, blue, 2, -1, gold);        // 3
    add_button(a, "tips", 48, 24, blue, 2, -1, gold);        // 4
    add_button(a, "draw", 48, 24, blue, 2, -1);              // 5
    add_button(a, "clear", 48, 24, blue, 1, -1);             // 6
    a.add_sequence("background", {{a.add_frame(art("status bar", size.width, status_height,
                                                    bar_background(status_height, false)))}});   // 7
    a.add_sequence("portrait frame", {{a.add_frame(art("portrait frame", 56, 56, [](int x, int y) {
        const int edge = std::min(std::min(x, y), std::min(55 - x, 55 - y));
        return edge == 0 ? shade(gold, 28) : edge == 1 ? shade(gold, 16) : uint8(0);
    }), point2d{28, 28})}});                                  // 8
    {
        const uint8 swatches[4] = {shade(grey, 31), shade(gold, 30), shade(gold, 26), shade(grey, 24)};
        a.add_sequence("swatches", {{a.add_frame(art("swatches", 4, 1, [&](int x, int) { return swatches[x]; }))}});   // 9
    }
    return a.c;
}

built_dialog status_bar_dialog(const bar_size &size)
{
    built_dialog d;
    d.rect = box(0, 0, status_height, size.width);
    const int16 w = size.width;
    const int16 texts_right = int16(w - 190);
    d.items = {
        {button_control_type, 1, box(4, int16(w - 64), 28, int16(w - 8)), "Menu"},
        {four_cc("STAT"), 2, box(6, 72, 24, texts_right), ""},
        {static_text_control_type, 3, box(26, 72, 42, texts_right), ""},
        {button_control_type, 4, box(4, 8, 60, 64), ""},
        {button_control_type, 5, box(34, int16(w - 64), 58, int16(w - 8)), "Map"},
        {button_control_type, 6, box(34, int16(w - 176), 58, int16(w - 128)), "Clear"},
        {button_control_type, 7, box(34, int16(w - 120), 58, int16(w - 72)), "Draw"},
        {static_text_control_type, 8, box(8, 72, 28, texts_right), ""},
        {static_text_control_type, 9, box(30, 72, 60, texts_right), ""},
        {button_control_type, 10, box(4, int16(w - 120), 28, int16(w - 72)), "Tips"},
    };
    return d;
}

} // namespace

bool write_bars(context &context)
{
    int layout = 0;
    for (const bar_size &size : bar_sizes) {
        context.add_tag(collection_group_tag, size.control_code, collection_tag_bytes(control_bar_art(size)));
        context.add_tag(dialog_definition_group_tag, size.control_code, dialog_tag_bytes(control_bar_dialog(size, layout)));
        context.add_tag(collection_group_tag, size.status_code, collection_tag_bytes(status_bar_art(size)));
        const std::vector<uint8> status = dialog_tag_bytes(status_bar_dialog(size));
        context.add_tag(dialog_definition_group_tag, size.status_code, status);
        if (!context.seeds_folder.empty() && layout == 0) {
            // A seed of the dialog fuzz target: its length, then its bytes.
            std::vector<uint8> seed(2 + status.size());
            seed[0] = uint8(status.size() >> 8);
            seed[1] = uint8(status.size());
            std::copy(status.begin(), status.end(), seed.begin() + 2);
            write_fuzz_seed(context, "dialog", seed, tag_to_string(size.status_code));
        }
        ++layout;
    }
    // The chat button's label: to the team, or to everyone while shift is held (and
    // always for a player alone on a team).
    context.add_text_tag(four_cc("stli"), four_cc("incb"), {"Team", "All"});
    return true;
}

} // namespace sample_data
