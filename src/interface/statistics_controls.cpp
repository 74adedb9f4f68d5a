// The post-game statistics controls: their modes, which modes a game offers, the
// graph's background and the header's titles. The plotted and listed values wait
// for the scoring module's histories and rankings.
#include "interface/statistics_controls.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "shell/new_game_parameters.h"
#include "shell/world_clock.h"
#include "tag_files/string_definitions.h"

namespace vask {

namespace {

constexpr int16 points_scoring_type = 10;
constexpr int16 network_game_type = 1;
constexpr tag graph_titles = four_cc("ingn");
constexpr tag results_titles = four_cc("in02");
constexpr tag totals_titles = four_cc("in01");

struct graph_record {
    int16 mode;
};

struct header_record {
    int16 mode;
    int32 graph;
};

struct list_mode_record {
    int16 mode;
};

template <typename record>
record *private_record(dialog *d, int16 item, dialog_item_procedure procedure)
{
    dialog_item *i = get_dialog_item(d, item);
    return i && i->procedure == procedure ? static_cast<record *>(i->private_data) : nullptr;
}

template <typename record>
dialog_message_result new_record()
{
    record *r = static_cast<record *>(allocate_memory(sizeof(record)));
    if (r)
        *r = record{};
    return dialog_message_result(r);
}

const char *title(tag list_tag, int16 n)
{
    const int16 list = load_string_list(list_tag);
    const char *s = list != NONE ? get_string_from_list(list, n) : nullptr;
    return s ? s : "";
}

void fill_black(bitmap_data *port, dialog *d, int16 item, uint16 translucency, screen_rectangle *r)
{
    get_dialog_item_rect(d, item, r);
    const rgb_color black{0, 0, 0, 0};
    draw_rectangle(port, &black, r, nullptr, translucency, get_transparency_table(0));
}

void draw_header(bitmap_data *port, dialog *d, int16 item, const header_record *header)
{
    screen_rectangle r;
    fill_black(port, d, item, 10922, &r);
    const rgb_color white{65535, 65535, 65535, 0};
    const int16 font = get_interface_font(_interface_font_general);
    if (header->graph) {
        if (header->mode >= 0 && header->mode < number_of_graph_modes)
            draw_text(port, nullptr, &r, nullptr, font, 1, &white, title(graph_titles, header->mode), 35, 0);
        return;
    }
    // The list's column titles, left to right with their gaps.
    const tag titles = header->mode == 1 ? totals_titles : results_titles;
    screen_rectangle cell = r;
    for (int16 n = 0; n < 7; ++n) {
        const char *text = title(titles, n);
        const int16 width = int16(get_text_width(font, _style_plain, text) + 5);
        cell.right = int16(cell.left + width < r.right ? cell.left + width : r.right);
        draw_text(port, nullptr, &cell, nullptr, font, _style_plain, &white, text, n == 0 ? 34 : 35, 0);
        cell.left = int16(cell.right + 5);
        if (cell.left >= r.right)
            break;
    }
}

} // namespace

bool graph_mode_available(int16 mode)
{
    const game_data_record *game = get_game_data();
    switch (mode) {
    case 0:
        return game && game->scoring_kind == points_scoring_type;
    case 1:
    case 2:
    case 4:
        return true;
    default:
        return false;
    }
}

bool statistics_mode_available(int16 mode)
{
    const game_data_record *game = get_game_data();
    return mode == 0 || (mode == 1 && game && game->game_type == network_game_type);
}

dialog_message_result graph_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create:
        return new_record<graph_record>();
    case _item_dispose:
        free_memory(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        return 0;
    case _item_draw: {
        screen_rectangle r;
        fill_black(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id, 21845, &r);
        return 0;
    }
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

bool set_graph_control_mode(dialog *d, int16 item, int16 mode)
{
    graph_record *graph = private_record<graph_record>(d, item, graph_control_proc);
    if (!graph || !graph_mode_available(mode))
        return false;
    graph->mode = mode;
    redraw_dialog_item(d, item);
    return true;
}

int16 get_graph_control_mode(dialog *d, int16 item)
{
    const graph_record *graph = private_record<graph_record>(d, item, graph_control_proc);
    return graph ? graph->mode : int16(NONE);
}

dialog_message_result statistics_header_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create:
        return new_record<header_record>();
    case _item_dispose:
        free_memory(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        return 0;
    case _item_draw:
        if (const header_record *header = private_record<header_record>(d, item_id, statistics_header_control_proc))
            draw_header(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id, header);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

void set_statistics_header(dialog *d, int16 item, int16 mode, bool graph)
{
    if (header_record *header = private_record<header_record>(d, item, statistics_header_control_proc)) {
        header->mode = mode;
        header->graph = graph ? 1 : 0;
        redraw_dialog_item(d, item);
    }
}

void get_statistics_header(dialog *d, int16 item, int16 *mode, bool *graph)
{
    const header_record *header = private_record<header_record>(d, item, statistics_header_control_proc);
    if (mode)
        *mode = header ? header->mode : int16(NONE);
    if (graph)
        *graph = header && header->graph;
}

dialog_message_result statistics_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_initialize: {
        const dialog_message_result answer = list_control_proc(message, d, item_id, parameters);
        list_mode_record *record = static_cast<list_mode_record *>(allocate_memory(sizeof(list_mode_record)));
        if (record)
            *record = list_mode_record{};
        set_list_control_extra(d, item_id, record);
        set_list_row_height(d, item_id, 21);
        set_list_flags(d, item_id, _list_focusable | _list_framed, 0);
        set_list_flags(d, item_id, _list_draws_track, 1);
        set_list_margins(d, item_id, 2, 2);
        return answer;
    }
    case _item_dispose: {
        list_control *control =
            static_cast<list_control *>(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        if (control)
            free_memory(control->extra);
        return list_control_proc(message, d, item_id, parameters);
    }
    default:
        return list_control_proc(message, d, item_id, parameters);
    }
}

bool set_statistics_list_mode(dialog *d, int16 item, int16 mode)
{
    dialog_item *i = get_dialog_item(d, item);
    list_mode_record *record = i && i->procedure == statistics_list_control_proc
                                   ? static_cast<list_mode_record *>(get_list_control_extra(d, item))
                                   : nullptr;
    if (!record || !statistics_mode_available(mode))
        return false;
    record->mode = mode;
    redraw_dialog_item(d, item);
    return true;
}

int16 get_statistics_list_mode(dialog *d, int16 item)
{
    dialog_item *i = get_dialog_item(d, item);
    const list_mode_record *record = i && i->procedure == statistics_list_control_proc
                                         ? static_cast<const list_mode_record *>(get_list_control_extra(d, item))
                                         : nullptr;
    return record ? record->mode : int16(NONE);
}

} // namespace vask
