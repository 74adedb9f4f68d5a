// The level's dialogs: narration, level end and epilogue, the in-game menu, the tips
// and the post-game report. Timed steps are paced by the real-time counter; calls
// above the game interface go through get_game_dialog_hooks().
#include "interface/game_dialogs.h"

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/list_control.h"
#include "bitmap_dialogs/list_model.h"
#include "bitmap_dialogs/picture_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "bitmap_dialogs/string_list_control.h"
#include "bitmap_dialogs/tabbed_button_control.h"
#include "cseries/machine.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"
#include "interface/game_controls.h"
#include "interface/interface.h"
#include "interface/picture_controls.h"
#include "interface/report_controls.h"
#include "interface/screen_text.h"
#include "interface/statistics_controls.h"
#include "interface/status_bar.h"
#include "shell/game_preferences.h"
#include "shell/new_game_parameters.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/game_results.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"
#include "world/mesh.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <thread>

namespace vask {

namespace {

constexpr uint16 centered = _dialog_centered | _dialog_unused_flag;
constexpr int16 main_menu_state = 1;
constexpr tag tutorial_map = four_cc("00tm");
// The notice of the tutorial won: its title, then its text.
constexpr tag training_complete_strings = four_cc("00te");
constexpr int16 last_level_tag_type = 3;

// Mesh header words these dialogs read (offsets into the 1024-byte header).
enum mesh_header_word : int32 {
    _level_title_list = 140,
    _level_end_pictures = 144,
    _narration_pictures = 148,
    _next_level = 156,
    _alternative_level = 160,
    _narration_text = 176,
    _second_string_list = 252,
    _narration_sound = 256,
};

tag header_word(const mesh_header *header, int32 offset)
{
    tag value;
    std::memcpy(&value, reinterpret_cast<const uint8 *>(header) + offset, sizeof value);
    return value;
}

bool tag_set(tag t) { return t != tag(NONE) && t != 0; }

int16 outcome = _outcome_won;

uint32 real_time()
{
    const game_data_record *game = get_game_data();
    return game ? uint32(game->real_time_counter.load()) : 0;
}

// Waits until the real-time counter has moved by at least n ticks (bounded, so that
// a stopped clock cannot hold a dialog for ever).
void wait_real_time(uint32 n)
{
    const uint32 start = real_time();
    const uint32 started = machine_tick_count();
    while (real_time() - start < n && machine_tick_count() - started < 100u * n)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

uint16 fade_level(int32 k, int32 step) { return uint16((k * step > 255 ? 255 : k * step) * 256); }

int16 current_game_type()
{
    const game_data_record *game = get_game_data();
    return game ? int16(game->game_type) : int16(0);
}

void set_background(dialog *d, tag collection_tag, int16 sequence)
{
    const int16 collection = load_interface_art(collection_tag);
    if (collection != NONE)
        set_dialog_background(d, collection, sequence);
}

// A text tag's whole text, NUL-terminated, in memory of its own (free_memory); null
// when it cannot be read.
char *read_text_tag(tag text_tag)
{
    const uint32 identifier = find_tag(four_cc("text"), text_tag);
    const int32 size = identifier != uint32(NONE) ? get_tag_size(identifier) : -1;
    if (size < 0 || size >= 1 << 20)
        return nullptr;
    char *text = static_cast<char *>(allocate_memory(uint32(size) + 1));
    if (text && !tag_file_read(identifier, 0, size, text)) {
        free_memory(text);
        return nullptr;
    }
    if (text)
        text[size] = 0;
    return text;
}

// The epilogue's dialog, its picture and its text share one code.
constexpr tag epilogue_tag = four_cc("inge");

// ---- The level's end.

struct level_end_state {
    dialog *d = nullptr;
    int16 chosen = int16(NONE);
};

// Answers -1, 1, 7 and 8 are not steps; 9 saves the film and disables itself.
void take_level_end_answer(level_end_state *state, int16 hit)
{
    if (hit == NONE || hit == 1 || hit == 7 || hit == 8)
        return;
    if (hit == 9) {
        if (get_game_dialog_hooks().save_film_as(nullptr))
            enable_dialog_item(state->d, 9, 0);
        return;
    }
    state->chosen = hit;
}

void black_cover(dialog *d, int16 item, uint16 fade)
{
    const rgb_color black{0, 0, 0, 0};
    set_picture_control_color(d, item, &black);
    set_picture_control_fade(d, item, fade);
}

// ---- The in-game menu.

dialog *menu_dialog = nullptr;

// ---- The tips.

struct tips_state {
    dialog *d = nullptr;
    int16 tip_list = int16(NONE);
    int16 tip_count = 0;
    int16 tip = 0;
    int16 hint = 0;
    int16 hint_list = int16(NONE);
    int16 hint_count = 0;
};
tips_state tips;

constexpr tag tips_strings = four_cc("ingt");
constexpr int16 first_tip_string = 2;
enum tips_item : int16 {
    _tips_close = 1,
    _tips_at_start = 2,
    _tips_text = 3,
    _tips_objectives = 4,
    _tips_next = 5,
    _tips_tabs = 6,
    _tips_counter = 7,
};

void refresh_tips_text()
{
    dialog *d = tips.d;
    if (!d)
        return;
    char counter[32] = "";
    const char *text = "";
    if (get_current_tab(d, _tips_tabs) == 1) {
        if (tips.hint_count > 0) {
            std::snprintf(counter, sizeof counter, "%d / %d", tips.hint + 1, tips.hint_count);
            const char *hint = get_string_from_list(tips.hint_list, tips.hint);
            text = hint ? hint : "";
        }
    } else if (tips.tip_count > 0) {
        std::snprintf(counter, sizeof counter, "%d / %d", tips.tip + 1, tips.tip_count);
        const char *tip = get_string_from_list(tips.tip_list, int16(first_tip_string + tips.tip));
        text = tip ? tip : "";
    }
    set_static_text(d, _tips_counter, counter);
    // A tip or hint that tells which keys to press names those of the player's key set.
    char shown[1024];
    set_static_text(d, _tips_text, put_key_names_in_text(text, shown, sizeof shown));
}

// ---- The post-game report.

dialog *report_dialog = nullptr;
enum report_item : int16 {
    _report_close = 1,
    _report_list = 2,
    _report_graph = 3,
    _report_header = 4,
    _report_results = 5,
    _report_totals = 6,
    _report_first_graph = 7,
    _report_last_graph = 11,
};

} // namespace

game_dialog_hooks &get_game_dialog_hooks()
{
    static game_dialog_hooks hooks;
    return hooks;
}

// ---- The level's end.

level_end_plan plan_level_end(int16 result, bool has_alternative)
{
    if (result == _outcome_won || (result == _outcome_second && has_alternative))
        return {0, 2, true};
    return {1, 3, false};
}

tag level_end_next_map(int16 step, int16 result, tag next_level, tag alternative_level)
{
    if (step == 2 && result == _outcome_second && tag_set(alternative_level))
        return alternative_level;
    return next_level;
}

void set_game_outcome(int16 result) { outcome = result; }
int16 get_game_outcome() { return outcome; }

void wait_for_scrolling_text(dialog *d)
{
    // A dialog without its scrolling text has nothing to wait for. The text comes up
    // a row each pass until its last line stands in the item, and stays there to be
    // read until the player clicks or presses a key.
    while (d && get_scrolling_text_record(d, 1) && !scrolling_text_skip_requested(d, 1)) {
        wait_real_time(4);
        if (const scrolling_text_record *text = get_scrolling_text_record(d, 1); text->position < text->end_position)
            step_scrolling_text(d, 1);
        modal_dialog();
    }
}

void show_level_epilogue()
{
    flush_input_actions();
    hide_cursor();
    char *text = read_text_tag(epilogue_tag);
    if (dialog *d = new_dialog(epilogue_tag, nullptr, nullptr, 0, centered)) {
        // The campaign's ending in the picture's own colour (its sequence 1), white
        // when the picture has none.
        const int16 pictures = load_interface_art(epilogue_tag);
        rgb_color text_color{65535, 65535, 65535, 0};
        if (pictures != NONE) {
            set_dialog_background(d, pictures, 0);
            if (sequence_index_valid(pictures, 1))
                get_sequence_swatch_color(pictures, 1, 0, &text_color);
        }
        set_scrolling_text(d, 1, 0, &text_color, get_interface_font(4), text);
        wait_for_scrolling_text(d);
        dispose_dialog(d);
    }
    free_memory(text);
    show_cursor();
}

void show_level_end_dialog(tag map_tag)
{
    game_dialog_hooks &hooks = get_game_dialog_hooks();
    flush_input_actions();
    mesh_header header;
    if (!read_mesh_header(map_tag, &header)) {
        hooks.request_game_state(main_menu_state);
        return;
    }
    const tag next = header_word(&header, _next_level), alternative = header_word(&header, _alternative_level);
    const bool has_alternative = tag_set(alternative);
    const int16 pictures = tag_set(header_word(&header, _level_end_pictures))
                               ? load_interface_art(header_word(&header, _level_end_pictures))
                               : int16(NONE);
    if (tag_set(header_word(&header, _level_title_list)))
        load_string_list(header_word(&header, _level_title_list));
    const level_end_plan plan = plan_level_end(outcome, has_alternative);
    if (outcome == _outcome_won && tag_set(next))
        game_preferences_add_level(next);
    if (map_tag == tutorial_map) {
        // Nothing of the level's end is shown, but the lesson won is not left without a
        // word: the player is told the training is complete before the menu comes back.
        if (outcome == _outcome_won) {
            const int16 notice = load_string_list(training_complete_strings);
            const char *title = notice != NONE ? get_string_from_list(notice, 0) : nullptr;
            const char *text = notice != NONE ? get_string_from_list(notice, 1) : nullptr;
            if (title)
                hooks.show_notice(title, text ? text : "");
        }
        hooks.request_game_state(main_menu_state);
        return;
    }
    const uint32 identifier = find_tag(mesh_group_tag, map_tag);
    if ((outcome == _outcome_won || outcome == _outcome_second) && !tag_set(next) &&
        identifier != uint32(NONE) && get_tag_type(identifier) == last_level_tag_type) {
        show_level_epilogue();
        hooks.request_game_state(main_menu_state);
        return;
    }
    int16 step = plan.default_step;
    dialog *d = nullptr;
    if (pictures != NONE && get_shape_bitmap(pictures, plan.picture_sequence, 0, 0, nullptr, nullptr))
        d = new_dialog(four_cc("epdi"), nullptr, nullptr, 0, centered);
    if (d) {
        level_end_state state{d, int16(NONE)};
        show_dialog_item(d, 6, 0);
        if (outcome == _outcome_won || outcome == _outcome_second)
            show_dialog_item(d, 6, has_alternative ? 0 : 1);
        if (plan.victory) {
            show_dialog_item(d, 3, 0);
            show_dialog_item(d, 4, 0);
            set_dialog_default_item(d, 2);
            hooks.set_background_ambient_sound(four_cc("wisc"));
        } else {
            show_dialog_item(d, 2, 0);
            const bool saved = have_saved_game();
            show_dialog_item(d, 3, saved ? 1 : 0);
            set_dialog_default_item(d, saved ? 3 : 4);
            hooks.set_background_ambient_sound(four_cc("losc"));
        }
        set_dialog_cancel_item(d, 5);
        set_dialog_background(d, pictures, plan.picture_sequence);
        set_picture_control_flags(d, 1, 0);
        enable_dialog_item(d, 1, 0);
        rgb_color colors[3];
        for (int16 i = 0; i < 3; ++i)
            get_sequence_swatch_color(pictures, 2, i, &colors[i]);
        set_report_colors(d, 7, &colors[0], &colors[1], &colors[2]);
        for (int32 k = 0; k <= 8; ++k) {
            black_cover(d, 1, fade_level(k, 32));
            wait_real_time(1);
            take_level_end_answer(&state, modal_dialog());
        }
        while (state.chosen == NONE) {
            wait_real_time(1);
            take_level_end_answer(&state, modal_dialog());
        }
        for (int32 k = 0; k <= 8; ++k) {
            black_cover(d, 1, uint16(65535 - fade_level(k, 32)));
            wait_real_time(1);
            take_level_end_answer(&state, modal_dialog());
        }
        show_dialog_item(d, 1, 0);
        dispose_dialog(d);
        step = state.chosen;
    }
    switch (step) {
    case 2:
    case 6: {
        const tag map = level_end_next_map(step, outcome, next, alternative);
        if (!tag_set(map))
            hooks.request_game_state(main_menu_state);
        else
            hooks.start_level(map, false);
        break;
    }
    case 4:
        hooks.start_level(map_tag, true);
        break;
    case 5:
        hooks.request_game_state(main_menu_state);
        break;
    default:
        if (!have_saved_game() || !hooks.revert_to_saved_game()) {
            get_map_setup_hooks().clear_monster_initializers();
            hooks.start_level(map_tag, false);
        }
        break;
    }
}

// ---- The in-game menu.

uint32 game_menu_mask(int16 type)
{
    switch (type) {
    case 0:
    case 1:
        return 518;
    case 2:
        return 702;
    default:
        return 0;
    }
}

bool game_menu_is_open() { return menu_dialog != nullptr; }

bool show_game_menu()
{
    const uint32 mask = game_menu_mask(current_game_type());
    if (menu_dialog || tips.d || mask == 0)
        return false;
    dialog *d = new_dialog(four_cc("qudi"), game_menu_item_hit, nullptr, int16(NONE), centered);
    if (!d)
        return false;
    menu_dialog = d;
    const int16 art = load_interface_art(four_cc("ingp"));
    if (art != NONE)
        set_dialog_background(d, art, 0);
    const int16 pictures[][2] = {{3, 6}, {4, 4}, {5, 3}, {7, 5}};
    for (const auto &p : pictures) {
        set_button_style(d, p[0], 5);
        set_button_picture(d, p[0], art, p[1]);
    }
    set_picture_control_shape(d, 9, art, int16(current_game_type() == 2 ? 1 : 2), 0);
    set_picture_control_flags(d, 9, 1);
    for (int16 item = 1; item <= 9; ++item)
        show_dialog_item(d, item, (mask >> item) & 1);
    enable_dialog_item(d, 5, can_save_game() ? 1 : 0);
    enable_dialog_item(d, 3, have_saved_game() ? 1 : 0);
    if (current_game_type() == 1) {
        const bool host = get_game_dialog_hooks().is_network_host();
        show_dialog_item(d, 6, host ? 1 : 0);
        show_dialog_item(d, 8, host ? 0 : 1);
    }
    set_game_paused(true);
    return true;
}

void close_game_menu()
{
    if (!menu_dialog)
        return;
    set_game_paused(false);
    dispose_dialog(menu_dialog);
    menu_dialog = nullptr;
}

void game_menu_item_hit(dialog *, int16 item)
{
    game_dialog_hooks &hooks = get_game_dialog_hooks();
    // Items 6 and 8 belong to a network game: End for All to its host, Leave Game to
    // the other machines.
    const bool network = current_game_type() == 1;
    if (item < 1 || item > 8 || ((item == 6 || item == 8) && !network))
        return;
    close_game_menu();
    switch (item) {
    case 1:
    case 8:
        // Leave Game: the player quits; the others are told it left and play on.
        build_game_results(get_screen_notice() != NONE ? 1 : 2);
        hooks.quit_current_game();
        break;
    case 6:
        // End for All: the host's command ends the game at one tick on every machine,
        // as the time limit does, and each goes on to the post-game dialog.
        if (hooks.is_network_host() && !send_end_game_command())
            post_message(0, "%s", "The game could not be ended for everybody: too many orders are waiting.");
        break;
    case 3:
        hooks.fade_out_cd_audio(60);
        hooks.revert_to_saved_game();
        break;
    case 4:
        hooks.fade_out_cd_audio(60);
        hooks.start_level(get_new_game_parameters()->map_tag, true);
        break;
    case 5:
        // A save that fails is told in front, as a film or preferences that could not be
        // saved are, ending with its cause (a full disk, say): a line at the foot of the
        // view was cut at the screen's edge and faded.
        if (!save_game())
            hooks.show_notice("The game could not be saved.", save_game_failure());
        break;
    case 7:
        hooks.fade_out_cd_audio(60);
        hooks.load_saved_game();
        break;
    default:
        break;
    }
    hooks.press_status_bar_menu_button();
}

// ---- The tips.

int16 clamp_tip(int16 stored, int16 count)
{
    if (count <= 0)
        return 0;
    return stored < 0 ? int16(0) : stored >= count ? int16(count - 1) : stored;
}

constexpr int16 maximum_level_objectives = 64;

int16 next_tip(int16 tip, int16 count) { return count <= 0 || tip + 1 >= count ? int16(0) : int16(tip + 1); }

bool game_tips_dialog_is_open() { return tips.d != nullptr; }

int16 get_level_objectives(level_objective *rows, int16 maximum)
{
    const mesh_header *header = get_mesh_header();
    const int16 pages = header ? header->text_list_index : int16(NONE);
    if (!((current_game_type() == 2 || film_keeps_player_view()) && pages != NONE))
        return -1;
    // Row i is page i - 1. A page the level has not shown is not listed: it tells of
    // what has not happened yet ("half of the enemy has fallen", "well done"), and a
    // script may turn past it straight to a later page (nightfall).
    const int16 count = string_list_count(pages);
    const int16 current = current_text_page_index();
    int16 listed = 0;
    for (int16 i = 1; i < count && listed < maximum; ++i)
        if (i - 1 == current || text_page_was_shown(int16(i - 1)))
            rows[listed++] = {i, i - 1 != current};
    return listed;
}

namespace {

// The longest piece of an objective's text that fits a row after its prefix: up to the
// end of its last whole sentence (when that fills half the row at least), else of its
// last whole word, else as much as fits.
size_t objective_piece_length(const char *text, size_t room)
{
    const size_t length = std::strlen(text);
    if (length <= room)
        return length;
    size_t sentence = 0, word = 0;
    for (size_t i = 1; i <= room; ++i) {
        if (text[i] != ' ')
            continue;
        word = i;
        if (std::strchr(".!?", text[i - 1]))
            sentence = i;
    }
    return sentence > room / 2 ? sentence : word ? word : room;
}

} // namespace

int16 add_level_objective(dialog *d, int16 item, const char *text, int32 id, bool current)
{
    // A row holds 255 characters: a longer objective goes on in rows of its own, so
    // that the whole of it is read.
    int16 first = int16(NONE);
    const char *prefix = "\xA5 ";
    for (const char *rest = text ? text : "";;) {
        char row[string_list_text_size];
        const size_t taken = objective_piece_length(rest, sizeof row - 1 - std::strlen(prefix));
        std::snprintf(row, sizeof row, "%s%.*s", prefix, int(taken), rest);
        const int16 added = add_string_list_row(d, item, row, id, current ? 1 : 0);
        if (first == NONE)
            first = added;
        rest += taken;
        while (*rest == ' ')
            ++rest;
        if (!*rest || added == NONE)
            return first;
        prefix = "  ";
    }
}

void fill_level_objectives(dialog *d, int16 item, int16 page_list, const level_objective *objectives, int16 count)
{
    set_list_compare_proc(d, item, nullptr);
    set_list_flags(d, item, _list_row_heights | _list_ignores_row_clicks, 1);
    set_list_flags(d, item, _list_focusable, 0);
    int16 current_first = int16(NONE), current_last = int16(NONE);
    for (int16 i = 0; i < count; ++i) {
        // Each objective names the keys of the player's key set, as its page did.
        char shown[1024];
        const char *page = get_string_from_list(page_list, objectives[i].string);
        const int16 first = add_level_objective(d, item, page ? put_key_names_in_text(page, shown, sizeof shown) : nullptr,
                                                objectives[i].string, !objectives[i].done);
        if (!objectives[i].done && first != NONE) {
            current_first = first;
            current_last = int16(count_list_rows(d, item) - 1);
        }
    }
    // The list opens on the current objective, the last one reached, which a long list
    // would otherwise keep below its bottom: all of it in view when it fits, else its
    // start.
    if (list_model *model = get_list_control_model(d, item); model && current_first != NONE) {
        scroll_list_to_row(current_last, model);
        scroll_list_to_row(current_first, model);
        redraw_dialog_item(d, item);
    }
}

bool show_game_tips_dialog(bool pause)
{
    char chat[256];
    if (menu_dialog || tips.d || (get_current_mesh_flags() & _mesh_speed_locked) ||
        get_chat_entry(chat, sizeof chat) > 0)
        return false;
    dialog *d = new_dialog(four_cc("gati"), game_tips_item_hit, nullptr, int16(NONE), centered);
    if (!d)
        return false;
    tips = tips_state{};
    tips.d = d;
    set_background(d, four_cc("ingh"), 0);
    tips.tip_list = load_string_list(tips_strings);
    const int16 strings = tips.tip_list != NONE ? string_list_count(tips.tip_list) : int16(0);
    set_tab_count(d, _tips_tabs, 2);
    for (int16 n = 0; n < 2; ++n) {
        const char *label = tips.tip_list != NONE ? get_string_from_list(tips.tip_list, n) : nullptr;
        set_tab_label(d, _tips_tabs, n, label ? label : "");
    }
    set_current_tab(d, _tips_tabs, 0);
    tips.tip_count = int16(strings > first_tip_string ? strings - first_tip_string : 0);
    const game_preferences *preferences = get_game_preferences();
    tips.tip = clamp_tip(preferences ? preferences->next_tip : int16(0), tips.tip_count);
    const mesh_header *header = get_mesh_header();
    tips.hint_list = header ? header->hint_list_index : int16(NONE);
    tips.hint_count = tips.hint_list != NONE ? string_list_count(tips.hint_list) : int16(0);
    if (tips.hint_count <= 0)
        set_tab_mark(d, _tips_tabs, 1, 1);
    level_objective objectives[maximum_level_objectives];
    const int16 listed = get_level_objectives(objectives, maximum_level_objectives);
    if (listed >= 0) {
        fill_level_objectives(d, _tips_objectives, header->text_list_index, objectives, listed);
    } else {
        fill_level_objectives(d, _tips_objectives, int16(NONE), nullptr, 0);
        add_string_list_row(d, _tips_objectives, get_game_dialog_hooks().game_type_description(), 0, 1);
    }
    // "Show tips at start" is checked while the tips open at the start of a level: the
    // flag the world clock reads to open them (the box and the flag the same way round).
    set_checkbox_value(d, _tips_at_start, (get_game_preferences_flags() & _game_pref_open_tips) ? 1 : 0);
    set_dialog_default_item(d, _tips_close);
    set_dialog_cancel_item(d, _tips_close);
    refresh_tips_text();
    if (pause)
        set_game_paused(true);
    return true;
}

void close_game_tips_dialog()
{
    if (!tips.d)
        return;
    set_game_paused(false);
    dispose_dialog(tips.d);
    tips.d = nullptr;
}

void game_tips_item_hit(dialog *d, int16 item)
{
    if (item == _tips_close) {
        if (game_preferences *preferences = get_game_preferences()) {
            preferences->next_tip = tips.tip;
            if (get_checkbox_value(d, _tips_at_start))
                preferences->flags |= _game_pref_open_tips;
            else
                preferences->flags &= ~uint32(_game_pref_open_tips);
            save_game_preferences();
        }
        close_game_tips_dialog();
        press_status_bar_tips_button();
        return;
    }
    if (item == _tips_next) {
        if (get_current_tab(d, _tips_tabs) == 1)
            tips.hint = next_tip(tips.hint, tips.hint_count);
        else
            tips.tip = next_tip(tips.tip, tips.tip_count);
    }
    refresh_tips_text();
}

// ---- The pregame narration.

int16 parse_narration_cues(const char *name, uint32 *cues)
{
    int16 count = 0;
    uint32 total = 0;
    const char *p = name;
    while (p && *p && count < maximum_narration_cues) {
        const char *comma = std::strchr(p, ',');
        char *end = nullptr;
        const long seconds = std::strtol(p, &end, 10);
        // Seconds from data are held to what a millisecond total can carry.
        const uint32 added = seconds <= 0 ? 0u : seconds > 100000 ? 100000u : uint32(seconds);
        total = total + added * 1000u > total ? total + added * 1000u : total;
        if (end != p)
            cues[count++] = total;
        if (!comma)
            break;
        p = comma + 1;
    }
    return count;
}

int16 narration_page(const uint32 *cues, int16 count, uint32 elapsed)
{
    if (count <= 0)
        return int16(NONE);
    for (int16 k = 0; k <= count - 2; ++k)
        if (elapsed <= cues[k])
            return k;
    return int16(count - 1);
}

namespace {

struct narration_state {
    dialog *d;
    uint32 cues[maximum_narration_cues];
    int16 cue_count;
    int16 page;
    uint32 start;
    int16 pictures;
};

void apply_page_rule(narration_state *n)
{
    const int16 page = narration_page(n->cues, n->cue_count, machine_tick_count() - n->start);
    if (page == NONE || page == n->page)
        return;
    n->page = page;
    set_picture_control_shape(n->d, 5, n->pictures, 2, page);
    set_picture_control_flags(n->d, 5, 148);
    redraw_dialog(n->d);
}

bool narration_pass(narration_state *n)
{
    get_game_dialog_hooks().update_sounds();
    wait_real_time(1);
    modal_dialog();
    return scrolling_text_skip_requested(n->d, 3);
}

} // namespace

int16 show_pregame_narration(tag map_tag)
{
    game_dialog_hooks &hooks = get_game_dialog_hooks();
    flush_input_actions();
    hide_cursor();
    mesh_header header;
    const bool header_read = read_mesh_header(map_tag, &header);
    const tag picture_tag = header_read ? header_word(&header, _narration_pictures) : tag(NONE);
    const tag text_tag = header_read ? header_word(&header, _narration_text) : tag(NONE);
    int16 pictures = int16(NONE);
    char *text = nullptr;
    if (tag_set(picture_tag) && tag_set(text_tag)) {
        pictures = load_interface_art(picture_tag);
        text = read_text_tag(text_tag);
    }
    dialog *d = nullptr;
    if (pictures != NONE && text && sequence_index_valid(pictures, 3))
        d = new_dialog(four_cc("prdi"), nullptr, nullptr, 0, _dialog_centered);
    if (d) {
        narration_state n{d, {}, 0, int16(NONE), 0, pictures};
        show_dialog_item(d, 2, 0);
        set_picture_control_flags(d, 6, 0);
        set_picture_control_flags(d, 1, 0);
        enable_dialog_item(d, 6, 0);
        rgb_color title_color, text_color;
        get_sequence_swatch_color(pictures, 3, 0, &title_color);
        get_sequence_swatch_color(pictures, 3, 1, &text_color);
        const tag titles = header_word(&header, _level_title_list);
        const int16 title_list = tag_set(titles) ? load_string_list(titles) : int16(NONE);
        const char *title = title_list != NONE ? get_string_from_list(title_list, 0) : nullptr;
        set_static_text(d, 4, title ? title : "");
        set_static_text_style(d, 4, get_interface_font(3), _style_plain, &title_color, 32);
        set_scrolling_text(d, 3, 0, &text_color, get_interface_font(4), text);
        if (tag_set(header_word(&header, _second_string_list)))
            load_string_list(header_word(&header, _second_string_list));
        const sequence_entry *sequence = get_collection_sequence(pictures, 2);
        if (sequence) {
            char name[sizeof sequence->name + 1];
            std::memcpy(name, sequence->name, sizeof sequence->name);
            name[sizeof sequence->name] = 0;
            n.cue_count = parse_narration_cues(name, n.cues);
        }
        n.start = machine_tick_count();
        apply_page_rule(&n);
        game_preferences_add_level(map_tag);
        hooks.play_narration_sound(header_word(&header, _narration_sound));
        bool skipped = false;
        // The title fades in over black.
        black_cover(d, 1, 0);
        set_dialog_background(d, pictures, 4);
        for (int16 item = 3; item <= 6; ++item)
            show_dialog_item(d, item, 0);
        for (int32 k = 0; k <= 6 && !skipped; ++k) {
            set_picture_control_fade(d, 1, fade_level(256 * k / 6, 1));
            skipped = narration_pass(&n);
        }
        show_dialog_item(d, 1, 0);
        for (int32 k = 0; k < 151 && !skipped; ++k)
            skipped = narration_pass(&n);
        // The narration comes into view as the title goes.
        if (!skipped) {
            set_dialog_background(d, pictures, 0);
            set_picture_control_shape(d, 6, pictures, 4, 0);
            for (int16 item = 3; item <= 6; ++item)
                show_dialog_item(d, item, 1);
        }
        for (int32 k = 0; k <= 6 && !skipped; ++k) {
            const int32 l = 256 * k / 6 > 255 ? 255 : 256 * k / 6;
            set_scrolling_text_fade(d, 3, uint16((255 - l) * 256));
            set_picture_control_fade(d, 5, uint16((255 - l) * 256));
            set_picture_control_fade(d, 6, uint16(l * 256));
            skipped = narration_pass(&n);
        }
        show_dialog_item(d, 6, 0);
        set_scrolling_text_fade(d, 3, 0);
        set_picture_control_fade(d, 5, 0);
        n.start = machine_tick_count();
        while (!skipped) {
            hooks.update_sounds();
            wait_real_time(3);
            apply_page_rule(&n);
            step_scrolling_text(d, 3);
            modal_dialog();
            skipped = scrolling_text_skip_requested(d, 3) ||
                      (scrolling_text_finished(d, 3) && !hooks.sounds_playing());
        }
        hooks.fade_out_all_sounds(30);
        black_cover(d, 1, 65535);
        show_dialog_item(d, 1, 1);
        for (int32 k = 0; k <= 8; ++k) {
            black_cover(d, 1, uint16(65535 - fade_level(k, 32)));
            if (k % 4 == 0)
                step_scrolling_text(d, 3);
            wait_real_time(1);
            modal_dialog();
        }
        show_dialog_item(d, 1, 0);
        dispose_dialog(d);
    }
    free_memory(text);
    show_cursor();
    return hooks.play_scenario_movie(map_tag, 0);
}

// ---- The post-game report.

bool postgame_report_is_open() { return report_dialog != nullptr; }

void postgame_report_enable_views(dialog *d)
{
    enable_dialog_item(d, _report_results, statistics_mode_available(0) ? 1 : 0);
    enable_dialog_item(d, _report_totals, statistics_mode_available(1) ? 1 : 0);
    for (int16 mode = 0; mode < number_of_graph_modes; ++mode)
        enable_dialog_item(d, int16(_report_first_graph + mode), graph_mode_available(mode) ? 1 : 0);
}

void show_postgame_report_view(dialog *d, int16 mode, bool graph)
{
    if (graph ? !graph_mode_available(mode) : !statistics_mode_available(mode))
        return;
    show_dialog_item(d, _report_list, graph ? 0 : 1);
    show_dialog_item(d, _report_graph, graph ? 1 : 0);
    if (graph)
        set_graph_control_mode(d, _report_graph, mode);
    else
        set_statistics_list_mode(d, _report_list, mode);
    set_statistics_header(d, _report_header, mode, graph);
}

void postgame_report_highlight_button(dialog *d, int16 item)
{
    for (int16 button = _report_results; button <= _report_last_graph; ++button)
        set_button_value(d, button, button == item ? 1 : 0);
}

void show_postgame_report_dialog()
{
    const game_data_record *game = get_game_data();
    if (report_dialog || (game && (game->options & 128)))
        return;
    dialog *d = new_dialog(four_cc("pocr"), postgame_report_item_hit, nullptr, int16(NONE), centered);
    if (!d)
        return;
    report_dialog = d;
    set_dialog_default_item(d, _report_close);
    set_list_flags(d, _report_list, _list_framed, 1);
    set_background(d, four_cc("infs"), 0);
    const int16 art = load_interface_art(dialog_art_collection_tag);
    for (int16 item = _report_results; item <= _report_last_graph; ++item) {
        set_button_style(d, item, _button_keeps_nonzero_value);
        set_button_picture(d, item, art, 10);
    }
    postgame_report_enable_views(d);
    show_postgame_report_view(d, 0, false);
    postgame_report_highlight_button(d, _report_results);
    set_game_paused(true);
}

void close_postgame_report_dialog()
{
    if (!report_dialog)
        return;
    dispose_dialog(report_dialog);
    report_dialog = nullptr;
    set_game_paused(false);
}

void postgame_report_item_hit(dialog *d, int16 item)
{
    if (item == _report_close) {
        close_postgame_report_dialog();
        return;
    }
    if (item == _report_results || item == _report_totals)
        show_postgame_report_view(d, int16(item - _report_results), false);
    else if (item >= _report_first_graph && item <= _report_last_graph)
        show_postgame_report_view(d, int16(item - _report_first_graph), true);
    else
        return;
    // The pressed button is highlighted even when its view was not available.
    postgame_report_highlight_button(d, item);
}

} // namespace vask
