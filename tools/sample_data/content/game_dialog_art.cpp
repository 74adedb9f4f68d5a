// The art of the game's own dialogs: the backgrounds of the post-game report
// ('infs'), the in-game menu ('ingp', with its game pictures and button icons), the
// tips ('ingh') and the epilogue ('inge', with the campaign's ending it scrolls); the first level's end pictures ('01ep':
// victory, defeat and the report's colours) and its narration ('01na': the map, the
// timed pages, the colours and the title), with the briefing text the narration
// scrolls ('01br'); the second level's ('02ep', '02na', '02br'); and the network dialogs' pictures: player icons, ranks and marks
// ('nepi'), a game icon per scoring kind ('negi'), the map picture of a game without
// its own ('insr'), the default banner ('inmb') and the rooms' pictures ('inrg').
#include "sample_data/content/art.h"
#include "sample_data/content/text.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/graphics.h"

#include "cseries/string_utilities.h"
#include "graphics/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace sample_data {

using namespace vask;

namespace {

// A full-screen picture: a sky over hills in one ramp, darkening to the top, with a
// bright disc (the sun, or a smouldering one) low in the sky. Rows are mostly runs of
// one colour, so the picture packs small.
painter landscape_picture(int w, int h, ramp sky, ramp ground, int brightness)
{
    return [=](int x, int y) {
        const double hill = h * 0.62 + std::sin(x * 0.013) * h * 0.05 + std::sin(x * 0.041 + 1.3) * h * 0.02;
        if (y > hill)
            return shade(ground, brightness / 2 - int((y - hill) * 12 / h));
        const int dx = x - w * 3 / 4, dy = y - int(h * 0.5);
        if (dx * dx + dy * dy < (h / 12) * (h / 12))
            return shade(sky == red ? red : gold, 31);
        return shade(sky, brightness - 14 + int(y * 14 / h));
    };
}

// One frame whose first row holds the given colours as swatches.
int16 swatches(art_collection &a, const char *name, const std::vector<uint8> &colors)
{
    return a.add_frame(art(name, int16(colors.size()), 1, [&](int x, int) { return colors[size_t(x)]; }));
}

// A small button icon, 40 x 24, bevelled, with a glyph drawn by the shape; frames
// normal and pressed.
std::vector<std::vector<int16>> icon_button(art_collection &a, const char *name,
                                            const std::function<bool(int, int)> &glyph)
{
    std::vector<std::vector<int16>> steps;
    for (int pressed = 0; pressed < 2; ++pressed) {
        const painter back = bevel(40, 24, blue, pressed ? 10 : 14, pressed);
        steps.push_back({a.add_frame(art(name, 40, 24, [=](int x, int y) {
                                         return glyph(x - 20, y - 12) ? shade(gold, pressed ? 24 : 30) : back(x, y);
                                     }),
                                     point2d{20, 12})});
    }
    return steps;
}

built_collection report_art()
{
    art_collection a;
    a.c.colors = palette();
    a.add_sequence("report background", nine_pieces(a, "report", gold, blue, 5));
    return a.c;
}

built_collection menu_art()
{
    art_collection a;
    a.c.colors = palette();
    a.add_sequence("menu background", nine_pieces(a, "menu", gold, blue, 6));
    // 1 and 2: the game's picture above the buttons: a banner on a hill for a game of
    // one player (the menu shows sequence 1 then), crossed swords for any other.
    const int16 swords = a.add_frame(art("network game", 200, 60, [](int x, int y) {
        const int dx = x - 100, dy = y - 30;
        const bool blade = std::abs(dx - dy) <= 1 || std::abs(dx + dy) <= 1;
        return std::abs(dx) < 26 && std::abs(dy) < 26 && blade ? shade(grey, 30) : shade(blue, 8 + y / 10);
    }));
    const int16 banner = a.add_frame(art("single game", 200, 60, [](int x, int y) {
        if (x >= 98 && x <= 100 && y >= 10 && y < 46)
            return shade(grey, 24);
        if (x > 100 && x < 126 && y >= 10 && y < 26)
            return shade(red, 24 - (x - 100) / 5);
        return y > 46 - std::abs(x - 100) / 8 ? shade(green, 12) : shade(blue, 8 + y / 10);
    }));
    a.add_sequence("game picture", {{banner}});
    a.add_sequence("network picture", {{swords}});
    // 3 to 6: the icons of save (a chest), restart (a loop), load (an open chest) and
    // revert (a backward arrow).
    a.add_sequence("save", icon_button(a, "save", [](int x, int y) {
        return x >= -9 && x <= 9 && y >= -5 && y <= 6 && (y == -5 || y == 0 || y == 6 || x == -9 || x == 9);
    }));
    a.add_sequence("restart", icon_button(a, "restart", [](int x, int y) {
        const int r = x * x + y * y;
        return (r >= 36 && r <= 56 && !(x > 0 && y < 0 && x < 5)) || (x >= 2 && x <= 5 && y >= -8 && y <= -5);
    }));
    a.add_sequence("load", icon_button(a, "load", [](int x, int y) {
        return x >= -9 && x <= 9 && y >= -2 && y <= 6 && (y == -2 || y == 6 || x == -9 || x == 9 || y == -6 - x / 3);
    }));
    a.add_sequence("revert", icon_button(a, "revert", [](int x, int y) {
        return (y == 0 && x >= -8 && x <= 8) || (std::abs(y) == x + 8 - 1 && x <= -4) || (std::abs(y) == x + 8 && x <= -4);
    }));
    return a.c;
}

built_collection tips_art()
{
    art_collection a;
    a.c.colors = palette();
    a.add_sequence("tips background", nine_pieces(a, "tips", teal, blue, 6));
    return a.c;
}

// The epilogue: the dusk picture, and 1 the colour of the campaign's ending that
// scrolls over it.
built_collection epilogue_art()
{
    art_collection a;
    a.c.colors = palette();
    const int16 dusk = a.add_frame(art("epilogue", 640, 480, landscape_picture(640, 480, gold, green, 22),
                                       _bitmap_run_length_encoded));
    a.add_sequence("epilogue", {{dusk}});
    a.add_sequence("colours", {{swatches(a, "colours", {shade(grey, 31)})}});
    return a.c;
}

// A campaign level's end: 0 victory, 1 defeat, each with its word in large letters
// above the buttons, where the report leaves the picture free; 2 the report's colours
// (text, the team's rows, the enemy's rows). False when the words cannot be drawn.
bool level_end_art(built_collection *collection)
{
    art_collection a;
    a.c.colors = palette();
    text_mask victory_word, defeat_word;
    if (!rasterise_text("DejaVuSerif-Bold.ttf", 48, "VICTORY", &victory_word) ||
        !rasterise_text("DejaVuSerif-Bold.ttf", 48, "DEFEAT", &defeat_word))
        return false;
    // The right-hand column beside the report (x 370 to 640), its words centred there.
    const auto word_left = [](const text_mask &word) { return 505 - word.width / 2; };
    const int16 victory = a.add_frame(art("victory", 640, 480,
                                          with_text(landscape_picture(640, 480, blue, green, 26), victory_word,
                                                    word_left(victory_word), 60, gold, 31),
                                          _bitmap_run_length_encoded));
    const int16 defeat = a.add_frame(art("defeat", 640, 480,
                                         with_text(landscape_picture(640, 480, red, grey, 18), defeat_word,
                                                   word_left(defeat_word), 60, grey, 31),
                                         _bitmap_run_length_encoded));
    a.add_sequence("victory", {{victory}});
    a.add_sequence("defeat", {{defeat}});
    a.add_sequence("report colours", {{swatches(a, "report colours", {shade(grey, 31), shade(gold, 28), shade(red, 26)})}});
    *collection = a.c;
    return true;
}

// The briefings' pictures show a level as its overhead map does, north at the top:
// the world's x grows to the left (the view's facing 0 looks west), its y downward.
// A painter draws with x growing to the right; the picture is its mirror image.
painter as_on_the_overhead_map(int w, const painter &p)
{
    return [=](int x, int y) { return p(w - 1 - x, y); };
}

// The ford seen from above: the river from top to bottom, the shallow crossing, and
// on later pages the two armies' arrows, the player's from the east (lower x).
painter ford_map(int w, int h, int page)
{
    return as_on_the_overhead_map(w, [=](int x, int y) {
        const double river = w * 0.5 + std::sin(y * 0.03) * w * 0.06;
        const bool ford = std::abs(y - h / 2) < h / 14;
        if (std::abs(x - river) < w * 0.05)
            return ford ? shade(gold, 18) : shade(blue, 16);
        const int ay = y - h / 2;
        if (page >= 1 && std::abs(ay) < 3 && x > w / 10 && x < w * 3 / 10)
            return shade(gold, 30);
        if (page >= 1 && x >= w * 3 / 10 && x < w * 3 / 10 + 10 && std::abs(ay) <= w * 3 / 10 + 10 - x)
            return shade(gold, 30);
        if (page >= 2 && std::abs(ay) < 3 && x < w * 9 / 10 && x > w * 7 / 10)
            return shade(red, 28);
        if (page >= 2 && x <= w * 7 / 10 && x > w * 7 / 10 - 10 && std::abs(ay) <= x - (w * 7 / 10 - 10))
            return shade(red, 28);
        return shade(green, 10 + ((x / 8 + y / 8) % 3));
    });
}

built_collection narration_art()
{
    art_collection a;
    a.c.colors = palette();
    const int16 background = a.add_frame(art("narration", 640, 480, landscape_picture(640, 480, blue, green, 14),
                                             _bitmap_run_length_encoded));
    a.add_sequence("narration background", {{background}});
    // A picture item shows a frame with its key point on the item's centre: the
    // pictures are keyed at their own centres, so that each fills its item.
    a.add_sequence("the map", {{a.add_frame(art("map", 200, 110, ford_map(200, 110, 2)), point2d{100, 55})}});
    // The pages, and their timetable in the sequence's name: the second page after
    // 5 seconds, the third after 10 more.
    std::vector<std::vector<int16>> pages;
    for (int page = 0; page < 3; ++page)
        pages.push_back({a.add_frame(art("page", 400, 220, ford_map(400, 220, page)), point2d{200, 110})});
    a.add_sequence("5,10", pages);
    a.add_sequence("colours", {{swatches(a, "colours", {shade(gold, 31), shade(grey, 30)})}});
    const int16 title = a.add_frame(art("title", 640, 480, landscape_picture(640, 480, gold, green, 20),
                                        _bitmap_run_length_encoded),
                                    point2d{320, 240});
    a.add_sequence("title", {{title}});
    return a.c;
}

// The valley seen from above: the road from the village (lower x, east) to the camp
// (west) between two woods; on later pages the enemy's column on the road and the
// player's force coming out of the southern woods.
painter valley_map(int w, int h, int page)
{
    return as_on_the_overhead_map(w, [=](int x, int y) {
        const double road = h * 0.5 + std::sin(x * 0.05) * h * 0.03;
        if (std::abs(y - road) < 2)
            return shade(gold, 16);
        if (x < w / 6 && std::abs(y - road) < h / 8 && (x / 6 + y / 6) % 2 == 0)
            return shade(red, 14);   // the village's roofs
        if (x > w * 5 / 6 && std::abs(y - road) < h / 8 && (x / 6 + y / 6) % 2 == 0)
            return shade(grey, 20);   // the camp
        const bool woods = x > w / 4 && x < w * 3 / 4 && std::abs(y - road) > h / 6 && std::abs(y - road) < h * 2 / 5;
        if (page >= 1 && std::abs(y - road) < 3 && x > w / 6 && x < w * 2 / 5)
            return shade(red, 28);
        if (page >= 2 && std::abs(x - w / 2) < 3 && y > road + 6 && y < road + h / 4)
            return shade(gold, 30);
        return woods && ((x * 7 + y * 3) % 5) < 3 ? shade(green, 6) : shade(green, 12 + ((x / 8 + y / 8) % 3));
    });
}

built_collection valley_narration_art()
{
    art_collection a;
    a.c.colors = palette();
    const int16 background = a.add_frame(art("narration", 640, 480, landscape_picture(640, 480, teal, green, 14),
                                             _bitmap_run_length_encoded));
    a.add_sequence("narration background", {{background}});
    // Keyed at their centres, as the first level's, so that each fills its item.
    a.add_sequence("the map",
                   {{a.add_frame(art("map", 200, 110, valley_map(200, 110, 2)), point2d{100, 55})}});
    std::vector<std::vector<int16>> pages;
    for (int page = 0; page < 3; ++page)
        pages.push_back({a.add_frame(art("page", 400, 220, valley_map(400, 220, page)), point2d{200, 110})});
    a.add_sequence("5,10", pages);
    a.add_sequence("colours", {{swatches(a, "colours", {shade(gold, 31), shade(grey, 30)})}});
    const int16 title = a.add_frame(art("title", 640, 480, landscape_picture(640, 480, teal, green, 20),
                                        _bitmap_run_length_encoded),
                                    point2d{320, 240});
    a.add_sequence("title", {{title}});
    return a.c;
}

// A 20 x 15 emblem in one ramp drawn by the shape.
int16 emblem(art_collection &a, const char *name, ramp r, const std::function<bool(int, int)> &shape)
{
    return a.add_frame(art(name, 20, 15, [=](int x, int y) { return shape(x - 10, y - 7) ? shade(r, 26 - y / 2) : uint8(0); }));
}

// A selection band of a list row: a bright edge over a dark fill.
int16 selection_band(art_collection &a, const char *name, int16 w, int16 h)
{
    return a.add_frame(art(name, w, h, [=](int x, int y) {
        return x == 0 || y == 0 || x == w - 1 || y == h - 1 ? shade(gold, 28) : shade(blue, 12);
    }));
}

built_collection player_icon_art()
{
    art_collection a;
    a.c.colors = palette();
    // 0: the player icons: a shield, a sword, a crown, a tower, a star, a horse's head.
    const std::vector<std::function<bool(int, int)>> shapes = {
        [](int x, int y) { return std::abs(x) <= 6 - std::max(0, y - 2) && y >= -6; },
        [](int x, int y) { return (std::abs(x) <= 1 && y < 4) || (y == 3 && std::abs(x) <= 5) || (y > 3 && std::abs(x) <= 1); },
        [](int x, int y) { return y >= 0 && y <= 5 && std::abs(x) <= 7 && (y > 1 || std::abs(x) % 4 < 2); },
        [](int x, int y) { return std::abs(x) <= 4 && y >= -6 && (y > -4 || std::abs(x) % 3 != 1); },
        [](int x, int y) {
            return std::abs(x) + std::abs(y) <= 6 || ((std::abs(x) <= 1 || std::abs(y) <= 1) && std::abs(x) + std::abs(y) <= 8);
        },
        [](int x, int y) { return x >= -4 && x <= 3 && y >= -6 && y <= 6 && !(x > 0 && y > 1); },
    };
    const ramp ramps[] = {gold, grey, gold, grey, teal, red};
    std::vector<std::vector<int16>> icons;
    for (size_t i = 0; i < shapes.size(); ++i)
        icons.push_back({emblem(a, "player icon", ramps[i], shapes[i])});
    // The rest of the set-up's grid of nine by seven: three more shapes (an axe, a bow,
    // a moon), and every shape in every ramp.
    std::vector<std::function<bool(int, int)>> all_shapes = shapes;
    all_shapes.push_back([](int x, int y) { return (std::abs(x + 2) <= 1 && std::abs(y) <= 7) || (x >= -1 && x <= 5 && y >= -7 && y <= -2 - std::abs(x - 2) / 2); });
    all_shapes.push_back([](int x, int y) { return (x * x + y * y <= 49 && x * x + y * y >= 30 && x <= 0) || (x == 0 && std::abs(y) <= 7); });
    all_shapes.push_back([](int x, int y) { return x * x + y * y <= 42 && (x - 3) * (x - 3) + y * y > 25; });
    const ramp all_ramps[] = {gold, grey, red, blue, green, teal, gold};
    for (size_t r = 0; r < 7; ++r)
        for (size_t i = 0; i < all_shapes.size(); ++i) {
            if (r == 0 && i < shapes.size())
                continue;   // the first six, above
            if (icons.size() >= 63)
                break;
            icons.push_back({emblem(a, "player icon", all_ramps[r], all_shapes[i])});
        }
    a.add_sequence("player icons", icons);
    a.add_sequence("selection", {{selection_band(a, "player selection", 190, 21)}});
    // 2: the ranks, one to five chevrons.
    std::vector<std::vector<int16>> ranks;
    for (int n = 1; n <= 5; ++n)
        ranks.push_back({a.add_frame(art("rank", 16, 16, [=](int x, int y) {
            // Each chevron is three rows, its arms closing towards its point.
            const int band = y / 3, row = y % 3, d = std::abs(x - 8);
            return band < n && d >= 5 - 2 * row && d <= 6 - 2 * row ? shade(gold, 30) : uint8(0);
        }))});
    a.add_sequence("ranks", ranks);
    a.placeholder("unused 3");
    // 4: the status marks: not ready (a red dot) and ready (a green tick).
    a.add_sequence("status", {{emblem(a, "waiting", red, [](int x, int y) { return x * x + y * y <= 12; })},
                              {emblem(a, "ready", green, [](int x, int y) {
                                   return (x >= -5 && x <= -1 && std::abs(y - (x + 5)) <= 1) ||
                                          (x > -1 && x <= 6 && std::abs(y - (4 - (x + 1) * 8 / 7)) <= 1);
                               })}});
    return a.c;
}

built_collection game_icon_art()
{
    art_collection a;
    a.c.colors = palette();
    // 0: one 40 x 40 icon per scoring kind 0..13, a flag or a figure on a coloured disc.
    std::vector<std::vector<int16>> icons;
    const ramp ramps[] = {red, gold, green, teal, gold, red, blue, green, teal, gold, grey, red, green, blue};
    for (int kind = 0; kind < 14; ++kind) {
        const ramp r = ramps[kind];
        icons.push_back({a.add_frame(art("game kind", 40, 40, [=](int x, int y) {
            const int dx = x - 20, dy = y - 20;
            if (dx * dx + dy * dy > 18 * 18)
                return uint8(0);
            const bool pole = x == 15 && y >= 8 && y <= 32;
            const bool flag = x > 15 && x <= 15 + 4 + kind && y >= 8 && y < 18;
            return pole ? shade(grey, 30) : flag ? shade(gold, 30) : shade(r, 14 + (dx * dx + dy * dy) / 40);
        }))});
    }
    a.add_sequence("game kinds", icons);
    // As wide as a row of the join dialogs' game lists (the list from 16 to 584, less its
    // margins of 2 and the scroll bar of 16), so the band reaches the round trip drawn at
    // the row's right; the narrower lists of the rooms clip it to their rows.
    constexpr int16 game_row_width = 584 - 16 - 2 * 2 - 16;
    a.add_sequence("selection", {{selection_band(a, "game selection", game_row_width, 40)}});
    return a.c;
}

built_collection fallback_map_art()
{
    art_collection a;
    a.c.colors = palette();
    a.placeholder("unused 0");
    // 1: a map drawn as parchment with a compass, for games whose map has no picture.
    a.add_sequence("unknown map", {{a.add_frame(art("unknown map", 200, 110, [](int x, int y) {
        const int dx = x - 100, dy = y - 55;
        if (std::abs(dx) + std::abs(dy) * 3 < 30 && (dx == 0 || dy == 0))
            return shade(red, 24);
        return shade(gold, 20 - ((x * 7 + y * 13) % 5 == 0) - std::abs(dx) / 25);
    }))}});
    return a.c;
}

built_collection banner_art()
{
    art_collection a;
    a.c.colors = palette();
    // 0: a pennant waving over four frames.
    std::vector<std::vector<int16>> frames;
    for (int f = 0; f < 4; ++f)
        frames.push_back({a.add_frame(art("banner", 120, 40, [=](int x, int y) {
            const double wave = std::sin(x * 0.12 + f * 1.57) * 3;
            return x < 4 ? shade(grey, 24) : std::abs(y - 20 - wave) < 14 - x / 10 ? shade(red, 24 - x / 12) : uint8(0);
        }))});
    a.add_sequence("banner", frames);
    return a.c;
}

built_collection room_art()
{
    art_collection a;
    a.c.colors = palette();
    // 0: the rooms' pictures, 1: the markers (full, open, chosen, and two kinds),
    // 2: the highlight. The highlight is one cell of the room grid, a frame around the
    // room's picture; the grid draws both by their key point, here their centre. The
    // cell is wide enough for the room's two counts, whose box ends 23 pixels in from
    // its right edge, and for the markers at its right. The markers beside the counts
    // are drawn by their key point at the box's left, centred on the line.
    constexpr int16 cell_width = 108, cell_height = 34, frame = 2;
    constexpr int16 picture_width = cell_width - 2 * frame, picture_height = cell_height - 2 * frame;
    // A picture for every room the service's texts name (86): six colours, each in
    // fifteen brightnesses, the first six at the middle one.
    std::vector<std::vector<int16>> rooms;
    const ramp ramps[] = {blue, green, gold, red, teal, grey};
    const int levels[] = {16, 6, 8, 10, 12, 14, 18, 20, 22, 24, 7, 9, 11, 13, 15};
    constexpr int room_pictures = 86;
    for (int room = 0; room < room_pictures; ++room)
        rooms.push_back({a.add_frame(art("room", picture_width, picture_height,
                                         bevel(picture_width, picture_height, ramps[room % 6], levels[room / 6], false)),
                                     point2d{picture_width / 2, picture_height / 2})});
    a.add_sequence("rooms", rooms);
    std::vector<std::vector<int16>> markers;
    const ramp marks[] = {red, green, gold, teal, grey};
    for (const ramp r : marks)
        markers.push_back({a.add_frame(art("room marker", 8, 8, [=](int x, int y) {
            return (x - 4) * (x - 4) + (y - 4) * (y - 4) <= 12 ? shade(r, 28) : uint8(0);
        }), point2d{4, 4})});
    a.add_sequence("markers", markers);
    a.add_sequence("highlight", {{a.add_frame(art("room highlight", cell_width, cell_height, [](int x, int y) {
        return x < frame || y < frame || x >= cell_width - frame || y >= cell_height - frame ? shade(gold, 30)
                                                                                              : uint8(0);
    }), point2d{cell_width / 2, cell_height / 2})}});
    return a.c;
}

} // namespace

bool write_game_dialog_art(context &context)
{
    const struct {
        tag code;
        built_collection (*build)();
    } collections[] = {
        {four_cc("infs"), report_art},   {four_cc("ingp"), menu_art},         {four_cc("ingh"), tips_art},
        {four_cc("inge"), epilogue_art}, {four_cc("01na"), narration_art},
        {four_cc("02na"), valley_narration_art},
        {four_cc("nepi"), player_icon_art}, {four_cc("negi"), game_icon_art}, {four_cc("insr"), fallback_map_art},
        {four_cc("inmb"), banner_art},  {four_cc("inrg"), room_art},
    };
    for (const auto &c : collections) {
        const std::vector<uint8> bytes = collection_tag_bytes(c.build());
        context.add_tag(collection_group_tag, c.code, bytes);
        write_fuzz_seed(context, "collection", bytes, std::string(tag_to_string(c.code)));
    }
    // Both campaign levels end on the same pictures.
    built_collection level_end;
    if (!level_end_art(&level_end))
        return false;
    for (const tag code : {four_cc("01ep"), four_cc("02ep")}) {
        const std::vector<uint8> bytes = collection_tag_bytes(level_end);
        context.add_tag(collection_group_tag, code, bytes);
        write_fuzz_seed(context, "collection", bytes, std::string(tag_to_string(code)));
    }
    context.add_text_tag(four_cc("text"), four_cc("01br"),
                         {"Captain,", "",
                          "The enemy's vanguard has reached the river and his bowmen are already on the hill "
                          "across it. There is one place where men can cross: the old ford, where the water "
                          "runs over flat stones no deeper than a man's waist.",
                          "",
                          "His main army is five minutes behind. Take your whole army across, break the "
                          "vanguard before the rest come up, and the ford is ours.",
                          "", "Good luck."});
    context.add_text_tag(four_cc("text"), four_cc("02br"),
                         {"Captain,", "",
                          "The enemy fell back from the ford, and his captain is marching what is left of his "
                          "army up the valley road to the camp on the western hill. Once he is inside its "
                          "palisade we will never dig him out.",
                          "",
                          "Your men are hidden in the southern woods. Strike at the column on the road and cut "
                          "down the captain: without him his soldiers will scatter. Our scout is still in the "
                          "village at the road's eastern end; get him out if you can.",
                          "", "Good luck."});
    // The campaign's ending, which the epilogue scrolls after the last level is won.
    context.add_text_tag(four_cc("text"), four_cc("inge"),
                         {"Captain,", "",
                          "The enemy's captain lies dead on the valley road, and his column has scattered into "
                          "the woods. Not one of his men reached the camp on the western hill: its palisade "
                          "stands empty, and tonight our banners fly over it.",
                          "",
                          "From the old ford to the western hill the valley is ours. The campaign is won, and "
                          "the army knows whom it has to thank.",
                          "", "Well done."});
    return true;
}

} // namespace sample_data
