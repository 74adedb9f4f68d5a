// The interface art of the sample data, drawn by the builder: the interface
// collection 'intf' (the colour byte table and the cursors of sequence 3), the
// dialog art 'baie' with the sequences the dialog toolkit draws, a unit collection
// with its collection reference, the localisation list 'in#1' and the interface
// appearance 'stin' naming the collection and the fonts of slots 0 to 4.
#include "sample_data/content/art.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/graphics.h"
#include "sample_data/encoders/interface.h"

#include "cseries/string_utilities.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace sample_data {

using namespace vask;

namespace {

painter arrow_glyph(bool up, uint8 ink, uint8 back)
{
    return [=](int x, int y) {
        const int row = up ? y - 4 : 11 - y;
        return row >= 0 && row < 7 && x >= 7 - row && x <= 8 + row ? ink : back;
    };
}

built_collection dialog_art()
{
    art_collection a;
    a.c.colors = palette();

    // 0: scroll arrows (frames up, down, thumb) in views normal, pressed, disabled.
    {
        std::vector<std::vector<int16>> steps(3);
        for (int view = 0; view < 3; ++view) {
            const int level = view == 2 ? 8 : 16;
            const bool pressed = view == 1;
            for (int kind = 0; kind < 3; ++kind) {
                painter back = bevel(16, 16, view == 2 ? grey : blue, level, pressed);
                painter p = kind == 2 ? back : [=](int x, int y) {
                    const uint8 ink = shade(view == 2 ? grey : gold, view == 2 ? 14 : 28);
                    const uint8 b = back(x, y);
                    return arrow_glyph(kind == 0, ink, b)(x, y);
                };
                steps[size_t(kind)].push_back(a.add_frame(art("scroll", 16, 16, p), kind == 2 ? point2d{8, 8} : point2d{0, 0}));
            }
        }
        a.add_sequence("scroll arrows", steps);
    }
    // 1 and 2: check box and radio button, views unchecked and checked, frames
    // normal and pressed.
    for (int kind = 0; kind < 2; ++kind) {
        std::vector<std::vector<int16>> steps(2);
        for (int pressed = 0; pressed < 2; ++pressed)
            for (int checked = 0; checked < 2; ++checked) {
                painter p = [=](int x, int y) {
                    const int cx = x - 7, cy = y - 7;
                    const bool inside = kind == 0 ? true : cx * cx + cy * cy <= 42;
                    if (!inside)
                        return uint8(0);
                    const bool edge = kind == 0 ? (x == 0 || y == 0 || x == 13 || y == 13) : cx * cx + cy * cy > 30;
                    if (edge)
                        return shade(gold, 24);
                    const bool mark = checked && (kind == 0 ? (y == 10 - std::abs(x - 5) || y == 11 - std::abs(x - 5))
                                                            : cx * cx + cy * cy <= 9);
                    return mark ? shade(green, 30) : shade(blue, pressed ? 12 : 6);
                };
                // The toolkit places the box by its key point, the box's centre.
                steps[size_t(pressed)].push_back(a.add_frame(art(kind ? "radio" : "check", 14, 14, p), point2d{7, 7}));
            }
        a.add_sequence(kind ? "radio button" : "check box", steps);
    }
    // Buttons of three widths: frames normal and pressed.
    auto button = [&](const char *name, int16 width) {
        const int16 normal = a.add_frame(art(name, width, 24, bevel(width, 24, blue, 14, false)), point2d{int16(width / 2), 12});
        const int16 pressed = a.add_frame(art(name, width, 24, bevel(width, 24, blue, 14, true)), point2d{int16(width / 2), 12});
        a.add_sequence(name, {{normal}, {pressed}});
    };
    button("button 80", 80);                                  // 3
    {
        // 4: the scroll track, a nine-piece frame in views enabled, (unused) and disabled.
        const auto enabled = nine_pieces(a, "track", blue, blue, 6);
        const auto disabled = nine_pieces(a, "track", grey, grey, 6);
        std::vector<std::vector<int16>> steps;
        for (size_t k = 0; k < enabled.size(); ++k)
            steps.push_back({enabled[k][0], enabled[k][0], disabled[k][0]});
        a.add_sequence("scroll track", steps);
    }
    a.add_sequence("dialog background", nine_pieces(a, "background", gold, blue, 4));   // 5
    // 6: the panel a picture pop-up opens, 7: the arrow drawn on a closed pop-up.
    a.add_sequence("popup panel", nine_pieces(a, "popup panel", gold, blue, 10));
    {
        const int16 arrow = a.add_frame(art("popup arrow", 12, 8, [](int x, int y) {
            return x >= y && x <= 11 - y ? shade(gold, 30 - y) : uint8(0);
        }), point2d{6, 4});
        a.add_sequence("popup arrow", {{arrow}});
    }
    button("button 60", 60);                                  // 8
    a.placeholder("unused 9");
    {
        // 10: the post-game report's view buttons, views off and chosen, frames normal
        // and pressed.
        std::vector<std::vector<int16>> steps(2);
        for (int pressed = 0; pressed < 2; ++pressed)
            for (int chosen = 0; chosen < 2; ++chosen)
                steps[size_t(pressed)].push_back(a.add_frame(
                    art("view button", 78, 24, bevel(78, 24, chosen ? gold : blue, chosen ? 18 : 12, pressed != 0)),
                    point2d{39, 12}));
        a.add_sequence("view button", steps);
    }
    // Wide enough for the longest labels of the menus ("Remove Parental Lock").
    button("button 140", 140);                                // 11
    a.placeholder("unused 12");
    {
        // 13: the dialog palette, swatch n is pixel n of the first row.
        const uint8 swatches[16] = {shade(grey, 31), shade(grey, 30), shade(gold, 30), shade(grey, 28),
                                    shade(grey, 14), shade(gold, 20), shade(blue, 20), shade(gold, 31),
                                    shade(red, 28),  shade(green, 28), shade(teal, 28), shade(blue, 30),
                                    shade(grey, 20), shade(grey, 8),  shade(red, 16),  shade(green, 16)};
        const int16 f = a.add_frame(art("palette", 16, 1, [&](int x, int) { return swatches[x]; }));
        a.add_sequence("palette", {{f}});
    }
    {
        // 14: the slider thumb in views normal, held and disabled.
        std::vector<int16> views;
        for (int view = 0; view < 3; ++view)
            views.push_back(a.add_frame(art("thumb", 10, 16, bevel(10, 16, view == 2 ? grey : gold, view == 1 ? 26 : 20, view == 1)),
                                        point2d{5, 8}));
        a.add_sequence("slider thumb", {views});
    }
    {
        // 15: the number field's arrows, frames none, up and down pressed.
        std::vector<std::vector<int16>> steps;
        for (int pressed = 0; pressed < 3; ++pressed) {
            painter p = [=](int x, int y) {
                const bool upper = y < 10;
                const bool held = (pressed == 1 && upper) || (pressed == 2 && !upper);
                const uint8 back = bevel(16, 10, blue, held ? 20 : 12, held)(x, upper ? y : y - 10);
                return arrow_glyph(upper, shade(gold, 28), back)(x, upper ? y - 1 : y - 8);
            };
            steps.push_back({a.add_frame(art("number arrows", 16, 20, p), point2d{8, 10})});
        }
        a.add_sequence("number arrows", steps);
    }
    {
        // 16: tabs, frames current and behind.
        const int16 current = a.add_frame(art("tab", 80, 20, [](int x, int y) {
            return x + y < 4 || (79 - x) + y < 4 ? uint8(0) : shade(blue, y == 0 ? 24 : 16);
        }));
        const int16 behind = a.add_frame(art("tab", 80, 20, [](int x, int y) {
            return x + y < 4 || (79 - x) + y < 4 ? uint8(0) : shade(blue, y == 0 ? 14 : 8);
        }));
        a.add_sequence("tabs", {{current}, {behind}});
    }
    a.placeholder("unused 17");
    a.placeholder("unused 18");
    {
        // 19: the online service's three-way choices, views either (a dash), no (a
        // cross) and yes (a tick), frames normal and pressed.
        std::vector<std::vector<int16>> steps(2);
        for (int pressed = 0; pressed < 2; ++pressed)
            for (int view = 0; view < 3; ++view) {
                const painter back = bevel(24, 24, blue, pressed ? 10 : 14, pressed != 0);
                steps[size_t(pressed)].push_back(a.add_frame(art("three-way choice", 24, 24, [=](int x, int y) {
                    const int cx = x - 12, cy = y - 12;
                    bool mark = false;
                    ramp ink = grey;
                    if (view == 0) {
                        mark = std::abs(cy) <= 1 && std::abs(cx) <= 6;
                    } else if (view == 1) {
                        mark = (std::abs(cx - cy) <= 1 || std::abs(cx + cy) <= 1) && std::abs(cx) <= 6;
                        ink = red;
                    } else {
                        mark = (cx <= 0 && std::abs(cy - cx - 2) <= 1 && cx >= -6) ||
                               (cx >= 0 && std::abs(cy + cx - 2) <= 1 && cx <= 7);
                        ink = green;
                    }
                    return mark ? shade(ink, 28) : back(x, y);
                }), point2d{12, 12}));
            }
        a.add_sequence("three-way choice", steps);
    }
    {
        // 20: the small picture buttons of the rooms, frames normal and pressed.
        const int16 normal = a.add_frame(art("room button", 58, 24, bevel(58, 24, teal, 14, false)), point2d{29, 12});
        const int16 pressed = a.add_frame(art("room button", 58, 24, bevel(58, 24, teal, 14, true)), point2d{29, 12});
        a.add_sequence("room button", {{normal}, {pressed}});
    }
    return a.c;
}

// The interface collection: bitmap 0 holds the byte table of interface colours,
// sequence 3 the cursors (0 the arrow, 1 a cross, 2 a hand, 3 waiting), sequences 0,
// 1, 2 and 4 the order markers.
built_collection interface_art()
{
    art_collection a;
    a.c.colors = palette();
    const int16 table = a.add_frame(art("interface colors", 16, 4, [](int x, int y) {
        const int n = y * 16 + x;
        if (n == 56)
            return shade(gold, 31);    // in-game text and captions
        if (n == 1)
            return shade(green, 28);   // selection bars and facing arrows
        // Outlines over objects: the local player's units, enemies, allies, anything else.
        if (n >= 2 && n <= 5) {
            const ramp outline[4] = {green, red, gold, grey};
            return shade(outline[n - 2], n == 5 ? 28 : 26);
        }
        // Vitality bars by the 22 steps of the fraction left: the filled part from red
        // through gold to green (12..33), the empty part in the same hues darkened (34..55).
        if (n >= 12 && n <= 55) {
            const int step = (n - 12) % 22;
            const bool empty = n >= 34;
            const ramp hue = step < 7 ? red : step < 14 ? gold : green;
            return shade(hue, (empty ? 6 : 20) + step % 7);
        }
        return uint8(n % 3 == 0 ? shade(grey, 31 - n / 3) : n % 3 == 1 ? shade(blue, 10 + n / 3) : shade(gold, 10 + n / 3));
    }));
    (void)table;
    // The order markers on the ground, keyed at their foot: 0 a path's end, 1 a point
    // along it, 2 an attack on a place, 4 ground none of the units can enter.
    auto marker = [&](const char *name, const std::function<uint8(int, int)> &paint) {
        return a.add_frame(art(name, 15, 15, paint, _bitmap_run_length_encoded), point2d{7, 14});
    };
    const int16 path_end = marker("path end", [](int x, int y) {
        const int d = (x - 7) * (x - 7) + (y - 7) * (y - 7);
        return d <= 49 && d >= 25 ? shade(gold, 28) : d <= 4 ? shade(gold, 20) : uint8(0);
    });
    const int16 path_point = marker("path point", [](int x, int y) {
        const int d = (x - 7) * (x - 7) + (y - 7) * (y - 7);
        return d <= 12 ? shade(green, 26) : uint8(0);
    });
    const int16 attack = marker("attack location", [](int x, int y) {
        return std::abs(x - y) <= 1 || std::abs(x + y - 14) <= 1 ? shade(red, 26) : uint8(0);
    });
    const int16 blocked = marker("impassable", [](int x, int y) {
        return std::abs(x - y) <= 1 || std::abs(x + y - 14) <= 1 ? shade(red, 12) : uint8(0);
    });
    // Bitmap 0 stays the colour table; the sequences name the markers. A marker's texel
    // is 16 world units: it stands 240 units across on the ground, some twenty pixels
    // at the default camera.
    const auto marker_sequence = [&](const char *name, int16 frame) {
        a.add_sequence(name, {{frame}});
        a.c.sequences.back().scale = 6554 * 16;
    };
    marker_sequence("path end marker", path_end);
    marker_sequence("path point marker", path_point);
    marker_sequence("attack location marker", attack);

    const uint8 ink = shade(grey, 31), edge = shade(grey, 2);
    auto cursor = [&](const char *name, int16 w, int16 h, point2d key, const std::function<int(int, int)> &shape) {
        // shape: 0 outside, 1 outline, 2 inside.
        return a.add_frame(art(name, w, h, [&](int x, int y) {
            const int s = shape(x, y);
            return s == 0 ? uint8(0) : s == 1 ? edge : ink;
        }), key);
    };
    const int16 arrow = cursor("arrow", 11, 16, {0, 0}, [](int x, int y) {
        if (y < 11)
            return x > y ? 0 : (x == 0 || x == y) ? 1 : 2;
        if (y == 11)
            return x <= 5 ? (x == 0 || x == 5 ? 1 : 2) : x <= 11 - 1 ? (x == 6 ? 1 : 0) : 0;
        return (x >= y - 10 && x <= y - 8) ? (x == y - 10 || x == y - 8 ? 1 : 2) : (x == 0 && y < 14 ? 1 : 0);
    });
    const int16 cross = cursor("cross", 15, 15, {7, 7}, [](int x, int y) {
        if ((x == 7 || y == 7) && !(x == 7 && y == 7))
            return 2;
        return (std::abs(x - 7) == 1 && y != 7) || (std::abs(y - 7) == 1 && x != 7) ? 1 : 0;
    });
    const int16 hand = cursor("hand", 12, 16, {4, 0}, [](int x, int y) {
        if (y < 7)
            return x >= 3 && x <= 5 ? (x == 3 || x == 5 ? 1 : 2) : 0;
        return x >= 1 && x <= 10 ? (x == 1 || x == 10 || y == 15 ? 1 : 2) : 0;
    });
    const int16 wait = cursor("wait", 11, 16, {5, 8}, [](int x, int y) {
        const int half = y < 8 ? y : 15 - y;
        return x >= half / 2 && x <= 10 - half / 2 ? (y == 0 || y == 15 || x == half / 2 || x == 10 - half / 2 ? 1 : 2) : 0;
    });
    a.add_sequence("cursors", {{arrow}, {cross}, {hand}, {wait}});
    marker_sequence("impassable marker", blocked);
    return a.c;
}

// A unit's collection: one sprite of two views, mirrored, whose gold colours form
// a range recoloured in the player's primary colour and blue ones in the secondary.
built_collection unit_art()
{
    art_collection a;
    a.c.colors = palette();
    for (int r = 0; r < 2; ++r)
        a.c.ranges.push_back(team_colour_range(r != 0));
    std::vector<int16> views;
    for (int view = 0; view < 2; ++view)
        views.push_back(a.add_frame(art("unit", 12, 20, [view](int x, int y) {
            if (y < 6)
                return (x - 6) * (x - 6) + (y - 3) * (y - 3) <= 8 ? shade(gold, 24) : uint8(0);
            if (y < 15)
                return x >= 2 && x <= 9 ? shade(x < 4 + view ? blue : gold, 18) : uint8(0);
            return x == 3 || x == 8 ? shade(grey, 10) : uint8(0);
        }, _bitmap_run_length_encoded), point2d{6, 19}));
    a.add_sequence("stand", {views});
    return a.c;
}

} // namespace

bool write_interface_art(context &context)
{
    const std::vector<uint8> baie = collection_tag_bytes(dialog_art());
    const std::vector<uint8> intf = collection_tag_bytes(interface_art());
    const std::vector<uint8> unit = collection_tag_bytes(unit_art());
    context.add_tag(collection_group_tag, four_cc("baie"), baie);
    context.add_tag(collection_group_tag, four_cc("intf"), intf);
    context.add_tag(collection_group_tag, four_cc("unit"), unit);
    write_fuzz_seed(context, "collection", baie, "baie");
    write_fuzz_seed(context, "collection", intf, "intf");
    write_fuzz_seed(context, "collection", unit, "unit");

    collection_reference reference{};
    reference.collection_tag = four_cc("unit");
    reference.permutation_count = 3;
    const rgb_color permutation_colors[3][2] = {{color_of(60000, 48000, 20000), color_of(20000, 30000, 60000)},
                                                {color_of(50000, 20000, 20000), color_of(30000, 30000, 30000)},
                                                {color_of(20000, 50000, 30000), color_of(50000, 50000, 20000)}};
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < colors_per_permutation; ++i)
            reference.permutations[p][i] = permutation_colors[p][i % 2];
    const std::vector<uint8> core = collection_reference_tag_bytes(reference);
    context.add_tag(collection_reference_group_tag, four_cc("unit"), core);
    write_fuzz_seed(context, "collection_reference", core, "unit");

    // Slots 0 to 4; 5 to 7 empty.
    const tag fonts[interface_font_slots] = {four_cc("gen0"), four_cc("txt1"), four_cc("cap2"), four_cc("mon3"),
                                             four_cc("ser4"), tag(NONE),        tag(NONE),        tag(NONE)};
    context.add_tag(interface_group_tag, interface_appearance_tag, interface_tag_bytes(four_cc("intf"), fonts));

    // The localisation list: language 0, the ellipsis, what is removed before it,
    // where lines may break, the double-byte characters after which they may not
    // (an ideographic full stop), the characters a line may not begin with, and
    // the region code.
    context.add_text_tag(four_cc("stli"), localization_string_list_tag,
                         {"0", "...", " ,.;:-", " -", "\x81\x42", ",.;:!?)", "1"});
    return true;
}

} // namespace sample_data
