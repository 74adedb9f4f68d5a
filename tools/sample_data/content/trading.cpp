// The pregame trading dialog at 640, 800 and 1024 pixels wide ('untr', 'unt8', 'unt1')
// with its backgrounds ('inut', 'inuu', 'inuv'): a ledger of the team's unit kinds in
// two columns of four, each with its name, cost, range and a count, the points left
// and the Accept, Cancel and Reset buttons; the points text ('inut').
#include "sample_data/content/art.h"
#include "sample_data/content/writers.h"
#include "sample_data/encoders/bitmap_dialogs.h"
#include "sample_data/encoders/graphics.h"
#include "bitmap_dialogs/dialog_definitions.h"

namespace sample_data {

using namespace vask;

namespace {

struct trading_size {
    tag dialog_code, background_code;
    int16 width;
};

const trading_size trading_sizes[] = {
    {four_cc("untr"), four_cc("inut"), 640},
    {four_cc("unt8"), four_cc("inuu"), 800},
    {four_cc("unt1"), four_cc("inuv"), 1024},
};

constexpr int16 trading_height = 150;
constexpr int16 header_top = 8, row_top = 30, row_height = 22, footer_top = 122;

// Where a column's cells start, as a share of the column's width.
struct column_cells {
    int16 cost, range, count, end;
};
column_cells cells_of(int16 column_width)
{
    return {int16(column_width * 44 / 100), int16(column_width * 58 / 100), int16(column_width * 76 / 100),
            int16(column_width - 6)};
}

int16 column_width(const trading_size &size) { return int16((size.width - 24) / 2); }
int16 column_left(const trading_size &size, int c) { return int16(8 + c * (column_width(size) + 8)); }

// A dark leather ledger edged in gold along the view, with two inset pages and a
// ruled line under each row.
painter ledger(const trading_size &size)
{
    const int16 w = size.width, cw = column_width(size);
    return [=](int x, int y) -> uint8 {
        const int edge = trading_height - 1 - y;
        if (edge == 0)
            return shade(gold, 26);
        if (edge == 1)
            return shade(gold, 14);
        for (int c = 0; c < 2; ++c) {
            const int left = column_left(size, c);
            if (x < left || x >= left + cw || y < header_top - 4 || y >= row_top + 4 * row_height)
                continue;
            const int lx = x - left;
            if (lx == 0 || lx == cw - 1 || y == header_top - 4 || y == row_top + 4 * row_height - 1)
                return shade(gold, 18);
            if (y == row_top - 3 || (y >= row_top && (y - row_top) % row_height == row_height - 1))
                return shade(gold, 9);
            return shade(grey, 9 + ((lx * 3 + y * 5) % 7 == 0 ? 1 : 0));
        }
        const int grain = int((x * 7 + y * 13) % 5);
        return shade(red, 4 + grain / 2 + ((x + w) % 48 == 0 ? 1 : 0));
    };
}

built_collection trading_art(const trading_size &size)
{
    art_collection a;
    a.c.colors = palette();
    a.add_sequence("background", {{a.add_frame(art("trading ledger", size.width, trading_height, ledger(size)))}});
    return a.c;
}

built_dialog trading_dialog(const trading_size &size)
{
    built_dialog d;
    d.rect = box(0, 0, trading_height, size.width);
    const int16 cw = column_width(size);
    const column_cells cells = cells_of(cw);
    // Headers: items 4, 7, 8, 11 over the left column, 5, 6, 9, 10 over the right.
    const int16 header_items[2][4] = {{4, 7, 8, 11}, {5, 6, 9, 10}};
    const char *const header_texts[4] = {"Unit", "Cost", "Range", "Count"};
    for (int c = 0; c < 2; ++c) {
        const int16 x = column_left(size, c);
        const int16 lefts[4] = {int16(x + 6), int16(x + cells.cost), int16(x + cells.range), int16(x + cells.count)};
        const int16 rights[4] = {int16(x + cells.cost - 4), int16(x + cells.range - 4), int16(x + cells.count - 4),
                                 int16(x + cells.end)};
        for (int h = 0; h < 4; ++h)
            d.items.push_back({static_text_control_type, header_items[c][h],
                               box(header_top, lefts[h], int16(header_top + 18), rights[h]), header_texts[h]});
    }
    for (int16 k = 0; k < 8; ++k) {
        const int16 x = column_left(size, k / 4);
        const int16 top = int16(row_top + (k % 4) * row_height), bottom = int16(top + row_height - 2);
        const int16 first = int16(12 + 4 * k);
        d.items.push_back({static_text_control_type, first, box(top, int16(x + 6), bottom, int16(x + cells.cost - 4)), ""});
        d.items.push_back({static_text_control_type, int16(first + 1),
                           box(top, int16(x + cells.cost), bottom, int16(x + cells.range - 8)), ""});
        d.items.push_back({static_text_control_type, int16(first + 2),
                           box(top, int16(x + cells.range), bottom, int16(x + cells.count - 8)), ""});
        d.items.push_back({number_control_type, int16(first + 3),
                           box(int16(top + 1), int16(x + cells.count), int16(bottom - 1), int16(x + cells.end)), ""});
    }
    const int16 w = size.width;
    d.items.push_back({static_text_control_type, 44, box(footer_top, 12, int16(footer_top + 20), int16(w / 2)), ""});
    d.items.push_back({button_control_type, 1, box(footer_top, int16(w - 96), int16(footer_top + 24), int16(w - 12)), "Accept"});
    d.items.push_back({button_control_type, 2, box(footer_top, int16(w - 184), int16(footer_top + 24), int16(w - 104)), "Cancel"});
    d.items.push_back({button_control_type, 3, box(footer_top, int16(w - 272), int16(footer_top + 24), int16(w - 192)), "Reset"});
    return d;
}

} // namespace

bool write_trading(context &context)
{
    for (const trading_size &size : trading_sizes) {
        context.add_tag(collection_group_tag, size.background_code, collection_tag_bytes(trading_art(size)));
        context.add_tag(dialog_definition_group_tag, size.dialog_code, dialog_tag_bytes(trading_dialog(size)));
    }
    // The points the counts leave of the team's budget.
    context.add_text_tag(four_cc("stli"), four_cc("inut"), {"Points left: %d"});
    return true;
}

} // namespace sample_data
