// The in-game text: the message log with its history, the notice, the caption, the
// status lines with the text entry, the chat recipients and the map's text pages, all
// in one record allocated at start-up, and render hook 2 that draws them over the view.
// The shell sets it up per map; every subsystem posts to it with post_message.
#include "interface/screen_text.h"

#include "bitmap_dialogs/edit_text.h"
#include "cseries/machine.h"
#include "graphics/bitmap_text.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "input/input_controller_linux.h"
#include "input/keyboard_configurations.h"
#include "interface/game_controls.h"
#include "interface/interface.h"
#include "interface/score_overlay.h"
#include "render/overhead_map.h"
#include "render/render.h"
#include "render/render_scene.h"
#include "shell/world_clock.h"
#include "simulation/game_results.h"
#include "simulation/players.h"
#include "simulation/unit_definitions.h"
#include "tag_files/string_definitions.h"
#include "world/mesh.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vask {

namespace {

constexpr int16 history_entries = message_history_lines;
constexpr int16 in_game_text_color = 56;
// How long an expired log line takes to fade. show_text_page also uses it as the time left to a
// page that is being hidden.
constexpr int16 fade_ticks = 15;
constexpr int16 caption_fade_ticks = 7;
constexpr int16 history_key = 72;   // the up arrow
constexpr int16 keypad_enter_key = 98;
constexpr int16 text_page_duration = 600;
constexpr tag notice_list_tag = four_cc("ince");

// The live log keeps its newest line at lines[0], and text_buffer holds the lines' texts packed in
// the same order, each with its terminator. bytes_used is the sum of the line lengths, so the
// three must change together. history runs the other way, oldest first, and is a separate copy
// that outlasts the live lines.
struct screen_text_globals {
    int16 active;
    int16 live_log_shown;
    // NONE when there is no notice; 0 is a valid index, so clearing the record to zero is not
    // enough.
    int16 notice_index;
    int16 line_count;
    message_log_line lines[maximum_message_log_lines];
    int16 log_mode;
    int32 line_lifetime;
    int16 maximum_lines;
    int32 bytes_used;
    char text_buffer[message_log_buffer_size];
    char status_line1[status_line_size];
    char status_line2[status_line_size];
    int16 notice_list_index;
    int16 entry_state;
    // The tick from which the caret's 30-tick cycle is counted. A key the field takes moves it
    // forward, so the caret stays solid while the player types.
    int32 entry_start;
    edit_text *entry_field;
    message_history_line history[history_entries];
    uint16 history_count;
};

// mode 0 lists the local player's teammates, mode 1 the other teams, and NONE shows no list.
struct chat_recipient_list {
    uint32 active;
    int16 mode;
};

// A caption is showing while start is above 0; draw_caption sets start to NONE when the fade is
// over.
struct caption_state {
    uint32 active;
    int32 start;
    int16 duration;
    char title[status_line_size];
    char text[status_line_size];
    // Width of the box in pixels, measured once in display_caption: both texts, plus a gap when
    // both are given.
    uint32 width;
};

// The page counts from 0, but its text is string page + 1 of the map's list, as string 0 is not a
// page.
struct text_page_state {
    uint32 active;
    uint32 visible;
    uint32 end_time;
    int16 duration;
    int16 page;
    const char *text;
    int16 box_width;
    int16 box_height;
    uint32 half_size;
    // Raised by each set_text_page on an active record; it stays up until set_text_page_changed
    // lowers it.
    uint32 changed;
    // The pages shown since the map began, one bit a page: a script may turn straight
    // to a late page (nightfall), past pages that never happened.
    uint64 pages_shown;
    // The page as shown: its string with the active key set's keys put in.
    char shown[1024];
};

screen_text_globals *globals = nullptr;
chat_recipient_list *recipients = nullptr;
caption_state *caption = nullptr;
text_page_state *text_page = nullptr;
// Kept outside the record because setting up a map clears the record; the mode chosen earlier is
// applied again from here.
int16 stored_log_mode = 0;

screen_text_hooks hooks = {};

// The clock for all the times in this code, in game ticks. It reads 0 when there is no game.
int32 now()
{
    const game_data_record *game = get_game_data();
    return game ? game->real_time_counter.load() : 0;
}

// True between the set-up for a map and its disposal. Posting, drawing and setting a notice all
// depend on it.
bool active() { return globals && globals->active; }

// Sets the limits of the live log. A mode other than 0 or 1 leaves the limits as they were.
// Lowering maximum_lines removes nothing at once: the next add_message_log_line drops the surplus.
// A new lifetime applies at once to lines already posted, since it is read when they are drawn.
void apply_log_mode(int16 mode)
{
    if (mode == 0) {
        globals->maximum_lines = maximum_message_log_lines;
        globals->line_lifetime = 180;
    } else if (mode == 1) {
        globals->maximum_lines = 6;
        globals->line_lifetime = 90;
    }
    globals->log_mode = mode;
}

// Copies at most size - 1 bytes and always terminates.
void copy_text(char *destination, const char *source, size_t size)
{
    // size must be at least 1, because it is unsigned and size - 1 would wrap at 0. The bound also
    // allows a source field without a terminator: callers give a destination one byte larger than
    // the field, so no byte past the field is read.
    const size_t length = strnlen(source, size - 1);
    memcpy(destination, source, length);
    destination[length] = 0;
}

// Appends at the end. When the history is full the oldest entry is shifted out first, so
// history_count never passes history_entries.
void add_history_entry(int16 player, const char *text)
{
    if (globals->history_count >= history_entries) {
        memmove(&globals->history[0], &globals->history[1], sizeof(message_history_line) * (history_entries - 1));
        globals->history_count = history_entries - 1;
    }
    message_history_line &entry = globals->history[globals->history_count++];
    entry.player = player;
    // Clears what the slot held before, as get_message_history copies whole entries, including the
    // bytes after the terminator.
    memset(entry.text, 0, sizeof(entry.text));
    copy_text(entry.text, text, sizeof(entry.text));
}

// Tells whether the map's text pages apply. A film counts when its options keep the player's view;
// without a game the answer is false.
bool single_player_or_kept_film()
{
    const game_data_record *game = get_game_data();
    if (!game)
        return false;
    return game->game_type == _game_type_single_player ||
           (game->game_type == _game_type_playback && (game->options & _game_option_film_keeps_player_view));
}

int16 text_page_list()
{
    const mesh_header *header = get_mesh_header();
    return header ? header->text_list_index : int16(NONE);
}

bool half_size_view(const view_data *view) { return view->destination->flags & _bitmap_half_size; }

transparency_table text_transparency() { return get_transparency_table(0); }

// Reports a drawn rectangle through the shell's hook. The hook is called without a test, so it
// must be set before anything is drawn.
void invalidate(const screen_rectangle *rectangle) { hooks.invalidate_game_view_rect(rectangle); }

} // namespace

screen_text_hooks &get_screen_text_hooks() { return hooks; }

// Allocates the four records together or leaves all four pointers null, which is why later code
// may test globals alone before using the others. A second call does nothing. The cleared records
// are inactive until a map is set up.
void initialize_screen_text()
{
    if (globals)
        return;
    globals = static_cast<screen_text_globals *>(allocate_memory(sizeof(screen_text_globals)));
    recipients = static_cast<chat_recipient_list *>(allocate_memory(sizeof(chat_recipient_list)));
    caption = static_cast<caption_state *>(allocate_memory(sizeof(caption_state)));
    text_page = static_cast<text_page_state *>(allocate_memory(sizeof(text_page_state)));
    if (!globals || !recipients || !caption || !text_page) {
        free_memory_and_clear(reinterpret_cast<void **>(&globals));
        free_memory_and_clear(reinterpret_cast<void **>(&recipients));
        free_memory_and_clear(reinterpret_cast<void **>(&caption));
        free_memory_and_clear(reinterpret_cast<void **>(&text_page));
        return;
    }
    memset(globals, 0, sizeof(*globals));
    memset(recipients, 0, sizeof(*recipients));
    memset(caption, 0, sizeof(*caption));
    memset(text_page, 0, sizeof(*text_page));
    // Two hooks, as the notice has its own place in the drawing order, apart from the rest of the
    // text.
    add_render_hook(screen_text_render_hook_key, draw_screen_text);
    add_render_hook(screen_notice_render_hook_key, draw_screen_notice);
}

// Resets everything to the state of a fresh map. It may be called again without a disposal in
// between, since it releases an entry field left from the map before.
void initialize_screen_text_for_new_map()
{
    if (!globals)
        return;
    // Must come before the memset, which would wipe the only pointer to the field.
    if (globals->entry_field)
        dispose_edit_text(globals->entry_field);
    memset(globals, 0, sizeof(*globals));
    globals->active = 1;
    globals->live_log_shown = 1;
    globals->notice_index = NONE;
    // Has to follow the memset, which sets the line limit and lifetime to 0.
    apply_log_mode(stored_log_mode);

    screen_rectangle interface_rectangle;
    get_interface_rectangle(&interface_rectangle);
    screen_rectangle field;
    set_rectangle(&field, 0, 0, rectangle_width(&interface_rectangle), 22);
    globals->entry_field = new_edit_text(&field, 3, 0);
    globals->notice_list_index = load_string_list(notice_list_tag);

    *recipients = {1, NONE};
    memset(caption, 0, sizeof(*caption));
    caption->active = 1;
    caption->start = NONE;
    caption->duration = 15;
    memset(text_page, 0, sizeof(*text_page));
    text_page->active = 1;
    text_page->duration = text_page_duration;
    text_page->page = 0;
    text_page->text = "";
    // Bit 0 is set: page 0 counts as shown from the start, without a call to set_text_page.
    text_page->pages_shown = 1;
}

// Ends the text for the map but keeps the records allocated. The message history is not cleared,
// so get_message_history still returns it until the next map is set up.
void dispose_screen_text_for_map()
{
    if (!globals)
        return;
    globals->active = 0;
    if (globals->entry_field)
        dispose_edit_text(globals->entry_field);
    // The pointer is cleared so that the next map's set-up does not dispose of the same field
    // twice.
    globals->entry_field = nullptr;
    globals->entry_state = _text_entry_none;
    recipients->active = 0;
    caption->active = 0;
    text_page->active = 0;
    text_page->text = "";
}

// ---- The message log.

void post_message(int16 replace_last, const char *format, ...)
{
    if (!active())
        return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // The size given is 1023, so at most 1022 characters and a terminator are written. That leaves
    // exactly one byte for the carriage return added below: 1022 + 1 + the terminator fill the
    // 1024 bytes.
    vsnprintf(text, sizeof(text) - 1, format, arguments);
    va_end(arguments);
    text[1022] = 0;
    strcat(text, "\r");
    add_message_log_line(replace_last, NONE, text);
}

// Chat from peers reaches here too, so neither the state of the record nor the text's
// length nor the speaker is taken on trust: between maps the line is dropped, a text
// too long for the buffer is cut, and a speaker who is not a player in use is none.
void add_message_log_line(int16 replace_last, int16 player, const char *text)
{
    if (!active() || !text)
        return;
    if (player != NONE && (player < 0 || player >= maximum_players || !get_player_data(player)))
        player = NONE;
    // Capped so that length + 1 is at most the whole buffer; even the longest text fits once the
    // other lines are dropped.
    const uint32 length = uint32(strnlen(text, message_log_buffer_size - 1));

    // Makes room by count and by bytes. It ends at the latest with an empty log, where bytes_used
    // is 0. The same room is made when the newest line is to be replaced, and that line may itself
    // be dropped here; the text is then added as a new line.
    while (globals->line_count > 0 &&
           (message_log_buffer_size - globals->bytes_used < int32(length + 1) ||
            globals->line_count >= globals->maximum_lines))
        drop_oldest_message();

    // The stored length includes the terminator, so it is the distance from this text to the next
    // one in text_buffer.
    const message_log_line line = {player, uint32(now()), length + 1};
    if (replace_last && globals->line_count > 0) {
        const uint32 replaced = globals->lines[0].length;
        // Closes or opens the gap between the new text and the older ones. With 20 bytes used, a
        // 4-byte text replacing one of 6 moves 14 bytes from offset 6 to offset 4; bytes_used goes
        // to 14 here and to 18 below.
        memmove(globals->text_buffer + length + 1, globals->text_buffer + replaced, globals->bytes_used - replaced);
        globals->bytes_used -= int32(replaced);
    } else {
        if (globals->line_count > 0) {
            // Lines and texts slide by the same step, which frees slot 0 and the first length + 1
            // bytes for the new line.
            memmove(&globals->lines[1], &globals->lines[0], sizeof(message_log_line) * globals->line_count);
            memmove(globals->text_buffer + length + 1, globals->text_buffer, globals->bytes_used);
        }
        ++globals->line_count;
    }
    globals->lines[0] = line;
    memcpy(globals->text_buffer, text, length);
    globals->text_buffer[length] = 0;
    globals->bytes_used += int32(length + 1);

    // The text is taken from the buffer, where it is already cut to length. A replaced line leaves
    // the live log, but its history entry stays beside the new one.
    add_history_entry(player, globals->text_buffer);
}

// The oldest line is last in both arrays, so lowering the count and the byte total is enough and
// no text has to move.
void drop_oldest_message()
{
    if (!globals || globals->line_count <= 0)
        return;
    --globals->line_count;
    globals->bytes_used -= int32(globals->lines[globals->line_count].length);
}

void set_message_log_mode(int16 mode)
{
    // Stored even before the records exist, so a mode chosen early takes effect with the first
    // map.
    stored_log_mode = mode;
    if (globals)
        apply_log_mode(mode);
}

int16 get_message_log_mode() { return stored_log_mode; }

// lines must have room for history_entries entries: all are cleared, then the used ones filled in,
// oldest first.
void get_message_history(message_history_line *lines, int16 *count)
{
    memset(lines, 0, sizeof(message_history_line) * history_entries);
    *count = 0;
    if (!globals)
        return;
    memcpy(lines, globals->history, sizeof(message_history_line) * globals->history_count);
    *count = int16(globals->history_count);
}

void set_message_history(const message_history_line *lines, int16 count)
{
    if (!globals)
        return;
    // The count comes from the caller and is held between 0 and history_entries before it is used
    // as an index.
    count = count < 0 ? int16(0) : count > history_entries ? history_entries : count;
    memset(globals->history, 0, sizeof(globals->history));
    for (int16 i = 0; i < count; ++i) {
        globals->history[i].player = lines[i].player;
        copy_text(globals->history[i].text, lines[i].text, sizeof(globals->history[i].text));
    }
    globals->history_count = uint16(count);
}

int16 message_log_line_count() { return globals ? globals->line_count : int16(0); }

const message_log_line *get_message_log_line(int16 index)
{
    return globals && index >= 0 && index < globals->line_count ? &globals->lines[index] : nullptr;
}

// Finds the text by adding up the lengths of the newer lines before it. The pointer leads into the
// live buffer, so it holds good only until the log next changes.
const char *get_message_log_text(int16 index)
{
    if (!get_message_log_line(index))
        return nullptr;
    const char *text = globals->text_buffer;
    for (int16 i = 0; i < index; ++i)
        text += globals->lines[i].length;
    return text;
}

// ---- Notice, status lines, text entry, recipients, caption.

void set_screen_notice(int16 notice)
{
    // The first notice wins: later ones are ignored until a new map's set-up resets the index to
    // NONE.
    if (active() && globals->notice_index == NONE)
        globals->notice_index = notice;
}

int16 get_screen_notice() { return globals ? globals->notice_index : int16(NONE); }

// A null argument empties its line. With both lines empty the status bar is not drawn at all, and
// neither is the chat text being typed in it.
void set_status_lines(const char *line1, const char *line2)
{
    if (!globals)
        return;
    globals->status_line1[0] = 0;
    globals->status_line2[0] = 0;
    if (line1)
        copy_text(globals->status_line1, line1, status_line_size);
    if (line2)
        copy_text(globals->status_line2, line2, status_line_size);
}

// Both buffers must hold status_line_size bytes, as the copies are not bounded. They come back
// empty when there is no record.
void get_status_lines(char *line1, char *line2)
{
    line1[0] = line2[0] = 0;
    if (globals) {
        strcpy(line1, globals->status_line1);
        strcpy(line2, globals->status_line2);
    }
}

// Starts the entry: typing goes on through chat_entry_key until the state is finished or
// cancelled, the caller reads the text with get_chat_entry, and end_chat_entry returns the state
// to none.
void begin_chat_entry(const char *initial_text, int32 limit)
{
    if (!globals || !globals->entry_field)
        return;
    globals->entry_state = _text_entry_typing;
    globals->entry_start = now();
    set_edit_text_limit(globals->entry_field, limit);
    set_edit_text_string(globals->entry_field, initial_text ? initial_text : "");
    // Typing goes on after the given text.
    const int32 end = int32(strlen(globals->entry_field->text));
    set_edit_text_selection(globals->entry_field, end, end);
}

void end_chat_entry()
{
    if (globals)
        globals->entry_state = _text_entry_none;
}

int16 get_chat_entry(char *buffer, int32 size)
{
    if (!globals)
        return _text_entry_none;
    // The text can be read while typing and after the end too, until end_chat_entry. In state none
    // the buffer is left untouched.
    if (globals->entry_state != _text_entry_none && buffer && size > 0) {
        buffer[0] = 0;
        if (globals->entry_field)
            copy_edit_text_string(globals->entry_field, buffer, size);
        buffer[size - 1] = 0;
    }
    return globals->entry_state;
}

// Returns true when the entry has used up the key. While typing that holds for every key but the
// cancelling buttons, including keys the field ignores, so a typed letter does not also act as a
// command.
bool chat_entry_key(const input_action *action)
{
    if (!globals || globals->entry_state != _text_entry_typing)
        return false;
    if (action->key_code == _key_return || action->key_code == keypad_enter_key) {
        globals->entry_state = _text_entry_finished;
        return true;
    }
    if (test_input_action_bit(action, _function_primary_button) ||
        test_input_action_bit(action, _function_secondary_button)) {
        globals->entry_state = _text_entry_cancelled;
        // False although the state has changed: the cancelling action is left for the caller to
        // handle further.
        return false;
    }
    if (globals->entry_field && edit_text_handle_key(globals->entry_field, action))
        globals->entry_start = now();
    return true;
}

void set_chat_recipient_mode(int16 mode)
{
    if (recipients)
        recipients->mode = mode;
}

int16 get_chat_recipient_mode() { return recipients && recipients->active ? recipients->mode : int16(NONE); }

// Replaces any caption on show and restarts its time. The width is measured here and kept, so
// draw_caption can centre the box without measuring both texts again.
void display_caption(const char *title, const char *text, int16 ticks)
{
    if (!caption)
        return;
    const screen_state *screen = get_screen_state();
    const bool high_resolution = screen && (screen->option_flags & _screen_high_detail);
    const int16 font = get_interface_font(high_resolution ? _interface_font_text : _interface_font_captions);
    caption->start = now();
    caption->duration = ticks;
    caption->width = 0;
    caption->title[0] = caption->text[0] = 0;
    if (title) {
        copy_text(caption->title, title, status_line_size);
        caption->width += uint32(get_text_width(font, _style_plain, caption->title));
    }
    if (text) {
        copy_text(caption->text, text, status_line_size);
        caption->width += uint32(get_text_width(font, _style_plain, caption->text));
    }
    if (title && text)
        caption->width += high_resolution ? 50 : 25;
}

void get_caption_state(int32 *start, int16 *duration, uint32 *width)
{
    *start = caption ? caption->start : NONE;
    *duration = caption ? caption->duration : int16(0);
    *width = caption ? caption->width : 0;
}

// ---- Text pages.

void set_text_page(int16 n)
{
    if (!text_page || !text_page->active)
        return;
    // Set before the test below, so the change is reported in other kinds of game too, though the
    // page itself stays as it was.
    text_page->changed = 1;
    if (!single_player_or_kept_film())
        return;
    text_page->page = n;
    // The mask has 64 bits, and a shift by a negative amount or by 64 or more is undefined. A
    // later page is shown but not recorded.
    if (n >= 0 && n < 64)
        text_page->pages_shown |= uint64(1) << n;
    // A page that tells which keys to press names those of the player's key set.
    const char *page = get_string_from_list(text_page_list(), int16(n + 1));
    text_page->text = page ? put_key_names_in_text(page, text_page->shown, int32(sizeof text_page->shown)) : "";
    text_page->visible = 1;
    text_page->end_time = uint32(now() + text_page->duration);
    const bool half = text_page->half_size;
    text_page->box_width = half ? 185 : 360;
    const int16 font = get_interface_font(half ? _interface_font_captions : _interface_font_text);
    const int16 line_width = half ? 175 : 350;
    const int32 width = get_text_width(font, _style_plain, text_page->text);
    // The text's total width divided by the line width, rounded up: 800 pixels at 350 a line are 2
    // full lines and a rest of 100, so 3 lines. The box is 10 pixels larger than the text each
    // way.
    const int32 lines = width / line_width + (width % line_width ? 1 : 0);
    text_page->box_height = int16(lines * get_font_line_height(font) + 10);
}

void page_text(bool forward)
{
    if (!text_page || !text_page->active)
        return;
    const int16 count = string_list_count(text_page_list());
    if (forward) {
        // The last page is count - 2, since string 0 is not a page: a list of 5 strings has pages
        // 0 to 3, in strings 1 to 4. Past either end the call does nothing.
        if (text_page->page < count - 2)
            set_text_page(int16(text_page->page + 1));
    } else if (text_page->page > 0) {
        set_text_page(int16(text_page->page - 1));
    }
}

// Refuses a page outside the list and leaves the current one in place; page_text, by contrast,
// moves one step at a time.
bool turn_text_page_to(int16 n)
{
    if (!text_page || !text_page->active || n < 0 || n > string_list_count(text_page_list()) - 2)
        return false;
    set_text_page(n);
    return true;
}

// Hiding shortens the time left to fade_ticks, and a page already that near its end is left alone.
// Showing restarts the full duration, but just for such a page. With an end at tick 1600, hiding
// at 1200 moves it to 1215; showing at 1205 finds 10 ticks left and moves it to 1805.
void show_text_page(int16 show)
{
    if (!text_page || !text_page->active)
        return;
    const int32 remaining = int32(text_page->end_time) - now();
    if (remaining > fade_ticks) {
        if (!show)
            text_page->end_time = uint32(now() + fade_ticks);
    } else if (show) {
        text_page->visible = 1;
        text_page->end_time = uint32(now() + text_page->duration);
    }
}

// Tells how many ticks may pass before the text looks different, so a caller can leave the view
// undrawn until then. NONE means that nothing counted here is due to change.
int32 screen_text_ticks_to_change()
{
    if (!active())
        return NONE;
    const int32 t = now();
    int32 ticks = NONE;
    // Keeps the nearest change. A change that is due or overdue counts as 1 tick, so the result is
    // never 0 or negative apart from NONE.
    const auto changes_in = [&ticks](int32 n) { ticks = ticks == NONE ? max_of(n, int32(1)) : min_of(ticks, max_of(n, int32(1))); };
    // A caption or a log line looks the same until its time is up, then fades a step
    // at every tick until it is gone.
    // (The notice, while shown, hides the caption: it is neither drawn nor let go.)
    if (caption && caption->start > 0 && globals->notice_index == NONE)
        changes_in(caption->start + caption->duration + 1 - t);
    if (globals->live_log_shown)
        for (int16 i = 0; i < globals->line_count; ++i)
            changes_in(int32(globals->lines[i].time_posted) + globals->line_lifetime + 1 - t);
    // The caret is drawn for 22 ticks of every 30, fading over the last three.
    if (globals->entry_state == _text_entry_typing && globals->entry_field) {
        // The second modulo keeps the phase within 0 to 29 even if the clock reads less than
        // entry_start.
        const int32 phase = ((t - globals->entry_start) % 30 + 30) % 30;
        // Phase 5 waits 14 ticks for the fade to begin at 19, phase 20 is inside the fade and
        // waits 1, and phase 25 waits 5 for the caret to return.
        changes_in(phase < 19 ? 19 - phase : phase < 22 ? 1 : 30 - phase);
    }
    return ticks;
}

// visible stays set once a page has been set or shown on this map; it does not tell whether
// end_time has passed.
bool text_page_visible() { return text_page && text_page->visible && get_game_data() && get_game_data()->game_type == _game_type_single_player; }
bool text_page_changed() { return text_page && text_page->changed; }
void set_text_page_changed(bool changed)
{
    if (text_page)
        text_page->changed = changed;
}

const char *current_text_page()
{
    if (text_page && text_page->active && single_player_or_kept_film())
        return text_page->text ? text_page->text : "";
    // Elsewhere the description of the game's scoring kind, as its results read it.
    const char *description = game_type_description();
    return description ? description : "";
}

int16 current_text_page_index() { return text_page ? text_page->page : int16(0); }
bool text_page_was_shown(int16 n)
{
    return text_page && n >= 0 && n < 64 && (text_page->pages_shown & (uint64(1) << n)) != 0;
}

void get_text_page_box(int16 *width, int16 *height)
{
    *width = text_page ? text_page->box_width : int16(0);
    *height = text_page ? text_page->box_height : int16(0);
}

// ---- Drawing.

namespace {

// What the drawing functions share for one view. area is the space for log lines, and
// draw_screen_text raises its bottom edge when the status bar is shown.
struct text_layout {
    bitmap_data *bitmap;
    bool half;
    int16 font;
    rgb_color color;
    screen_rectangle area;
};

// Row 0 stands at the bottom of the area and higher rows above it. At full size with a bottom of
// 480, row 2 runs from 480 - 20 - 2 * 22 = 416 to 436. A fade of 0 is the full text, and the line
// vanishes as fade nears 65535.
void draw_message_log_line(const text_layout &layout, int16 row, int16 player, const char *text, uint16 fade)
{
    const int16 line_height = layout.half ? 10 : 20;
    const int16 spacing = layout.half ? 1 : 2;
    const int16 name_box = layout.half ? 50 : 100;
    screen_rectangle rectangle;
    rectangle.left = layout.area.left;
    rectangle.right = layout.area.right;
    rectangle.top = int16(layout.area.bottom - line_height - row * (line_height + spacing));
    rectangle.bottom = int16(rectangle.top + line_height);
    screen_rectangle text_rectangle = rectangle;
    if (player != NONE) {
        const player_data *speaker = get_player_data(player);
        if (speaker) {
            screen_rectangle box = rectangle;
            box.right = int16(box.left + name_box);
            const player_color &pc = speaker->appearance.color;
            const rgb_color box_color = {pc.red, pc.green, pc.blue, 0};
            // Starts at 16384 and rises with the fade by three quarters of it. The largest fade,
            // 65535, gives 16383 + 16384 + 32767 = 65534, which still fits in 16 bits.
            draw_rectangle(layout.bitmap, &box_color, &box, nullptr, uint16(fade / 4 + 16384 + fade / 2),
                           text_transparency());
            // One byte longer than the field, so a name that fills its field completely still gets
            // a terminator.
            char name[sizeof(speaker->appearance.name) + 1];
            copy_text(name, speaker->appearance.name, sizeof(name));
            draw_text(layout.bitmap, nullptr, &box, nullptr, layout.font, _style_plain, &layout.color, name, 38, fade);
            text_rectangle.left = box.right;
        }
    }
    draw_text(layout.bitmap, nullptr, &text_rectangle, nullptr, layout.font, _style_plain, &layout.color, text, 34,
              fade);
    invalidate(&rectangle);
}

void draw_notice(const text_layout &layout, int16 width, int16 height)
{
    // The notice blinks: of every 32 ticks it is left out for ticks 8 to 15 and drawn for the
    // other 24.
    if ((now() & 0x18) == 8)
        return;
    // As wide as its text with a margin each side (at least the old fixed box), held
    // inside the view.
    const char *text = get_string_from_list(globals->notice_list_index, globals->notice_index);
    const int16 margin = layout.half ? 5 : 10;
    const int16 box_width = int16(min_of(int32(width) - 2 * margin,
                                         max_of(int32(layout.half ? 150 : 300),
                                                int32(get_text_width(layout.font, _style_plain, text)) + 2 * margin)));
    const int16 box_height = layout.half ? 11 : 22;
    screen_rectangle box;
    box.left = int16((width - box_width) / 2);
    box.top = int16((height - box_height) / 3);
    box.right = int16(box.left + box_width);
    box.bottom = int16(box.top + box_height);
    const rgb_color background = {0x8000, 0, 0, 0};
    draw_rectangle(layout.bitmap, &background, &box, nullptr, 32768, text_transparency());
    const rgb_color white = {65535, 65535, 65535, 0};
    draw_text(layout.bitmap, nullptr, &box, nullptr, layout.font, _style_plain, &white, text, 3, 0);
    invalidate(&box);
}

void draw_caption(const text_layout &layout, int16 width, int16 height)
{
    if (caption->start <= 0)
        return;
    const int16 box_height = layout.half ? 11 : 22;
    const int16 font = get_interface_font(layout.half ? _interface_font_captions : _interface_font_text);
    // Ticks past the caption's full time; 0 or less means that it has not begun to fade.
    const int32 e = now() - caption->start - caption->duration;
    uint16 fade = 0;
    if (e > 0) {
        // Drawing is what ends a caption. Leaving at 7 also keeps the fade below in range: 6 ticks
        // give 56173, but 7 would give 65536, which wraps to 0 and would show the caption at full
        // strength again.
        if (e >= caption_fade_ticks) {
            caption->start = NONE;
            return;
        }
        fade = uint16(e * 65536 / caption_fade_ticks);
    }
    screen_rectangle box;
    box.left = int16((width - int32(caption->width)) / 2);
    box.top = int16((height - box_height) / 3);
    box.right = int16(box.left + int16(caption->width));
    box.bottom = int16(box.top + box_height);
    // The overhead map is drawn after the text, over the view's top right: a caption it
    // would cover moves left of it (or below it when there is no room beside it).
    const overhead_map_globals *map = get_overhead_map_globals();
    // The map lies at the top right, so comparing the box's right and top edges with it is enough.
    if (map && map->built && map->state != 0 && map->screen_rect.left < map->screen_rect.right &&
        box.right > map->screen_rect.left && box.top < map->screen_rect.bottom) {
        const int16 room = int16(map->screen_rect.left - 8);
        // With the map's left edge at 400 there are 392 pixels of room. A caption of 300 is
        // centred in them at 46, while one of 390 does not fit with its margin and goes below the
        // map.
        if (int32(caption->width) + 8 <= room) {
            box.left = int16(std::max<int32>(8, (room - int32(caption->width)) / 2));
            box.right = int16(box.left + int16(caption->width));
        } else {
            box.top = int16(map->screen_rect.bottom + 8);
            box.bottom = int16(box.top + box_height);
        }
    }
    // The score overlay is drawn after the text too, over the view's top left: while its
    // board is shown (the game's first seconds, when the captain's caption comes) a
    // caption it would cover stands below it.
    const screen_rectangle board = score_overlay_rectangle(layout.bitmap);
    // Tests the box where the map has left it, so this must come after the move above. The first
    // comparison rules out an empty board rectangle.
    if (board.left < board.right && box.left < board.right && board.left < box.right && box.top < board.bottom &&
        board.top < box.bottom) {
        box.top = int16(board.bottom + (layout.half ? 4 : 8));
        box.bottom = int16(box.top + box_height);
    }
    const rgb_color black = {0, 0, 0, 0};
    draw_rectangle(layout.bitmap, &black, &box, nullptr, uint16((fade / 2 + 32768) % 65536), text_transparency());
    if (caption->text[0]) {
        // A copy, because its left edge moves past the title while box must stay whole for
        // invalidate.
        screen_rectangle r = box;
        draw_text(layout.bitmap, nullptr, &r, nullptr, font, _style_plain, &layout.color, caption->title, 2, fade);
        r.left = int16(r.left + get_text_width(font, _style_plain, caption->title) + (layout.half ? 10 : 20));
        draw_text(layout.bitmap, nullptr, &r, nullptr, font, _style_plain, &layout.color, caption->text, 6, fade);
    } else {
        draw_text(layout.bitmap, nullptr, &box, nullptr, font, _style_plain, &layout.color, caption->title, 3, fade);
    }
    invalidate(&box);
}

void draw_status_lines(const text_layout &layout, int16 width, int16 height)
{
    const int16 inset = layout.half ? 2 : 4;
    const int16 bar_height = layout.half ? 11 : 22;
    screen_rectangle bar;
    bar.left = inset;
    bar.right = int16(width - inset);
    bar.bottom = int16(height - inset);
    bar.top = int16(bar.bottom - bar_height);
    const rgb_color black = {0, 0, 0, 0};
    draw_rectangle(layout.bitmap, &black, &bar, nullptr, 32768, text_transparency());
    // The pen is an offset into the bar, added up piece by piece, so that the typed text
    // follows the first line and the caret follows the typed text.
    point2d pen = {0, 0};
    draw_continued_text(layout.bitmap, &pen, &bar, nullptr, layout.font, _style_plain, &layout.color,
                        globals->status_line1, 2, 0);
    pen.x = int16(pen.x + 3);
    if (globals->entry_state == _text_entry_typing && globals->entry_field) {
        // Holds the field's whole text and a terminator.
        char typed[edit_text_buffer_size + 1];
        copy_edit_text_string(globals->entry_field, typed, sizeof(typed));
        draw_continued_text(layout.bitmap, &pen, &bar, nullptr, layout.font, _style_plain, &layout.color, typed, 2, 0);
        const int32 t = (now() - globals->entry_start) % 30;
        // The same cycle as in screen_text_ticks_to_change, and the two must agree or the caret
        // would miss redraws. The fade is 0 at tick 19, 21845 at 20 and 43690 at 21; tick 22 would
        // overflow 16 bits and is already in the dark part.
        if (t >= 0 && t < 22) {
            const uint16 fade = t >= 19 ? uint16((t - 19) * 65536 / 3) : uint16(0);
            const char caret[2] = {char(255), 0};
            draw_text(layout.bitmap, &pen, &bar, nullptr, layout.font, _style_plain, &layout.color, caret, 2, fade);
        }
    }
    draw_text(layout.bitmap, nullptr, &bar, nullptr, layout.font, _style_plain, &layout.color, globals->status_line2,
              6, 0);
    invalidate(&bar);
}

// Draws box k of n in a column at the right edge, with the first at the top. One row is left free
// at the bottom for the status bar: at a height of 480 with n = 3, box 0 starts at 480 - 4 * 26 =
// 376 and box 2 ends at 450, above the bar's top at 454.
void draw_recipient_box(const text_layout &layout, int16 width, int16 height, int16 k, int16 n,
                        const player_color &color, const char *text)
{
    const int16 box_width = layout.half ? 100 : 200;
    const int16 box_height = layout.half ? 11 : 22;
    const int16 spacing = layout.half ? 2 : 4;
    const int16 margin = layout.half ? 2 : 4;
    screen_rectangle box;
    box.right = int16(width - margin);
    box.left = int16(box.right - box_width);
    box.top = int16(height - (n - k + 1) * (box_height + spacing));
    box.bottom = int16(box.top + box_height);
    const rgb_color background = {color.red, color.green, color.blue, 0};
    draw_rectangle(layout.bitmap, &background, &box, nullptr, 32768, text_transparency());
    const rgb_color white = {65535, 65535, 65535, 0};
    const int16 font = get_interface_font(layout.half ? _interface_font_captions : _interface_font_text);
    draw_text(layout.bitmap, nullptr, &box, nullptr, font, _style_plain, &white, text, 2, 0);
    invalidate(&box);
}

// k counts just the boxes drawn, so the numbers before the names run from 1 without gaps even when
// players or teams are skipped.
void draw_chat_recipients(const text_layout &layout, int16 width, int16 height)
{
    char text[128];
    if (recipients->mode == 0) {
        const int16 n = int16(local_team_player_count() - 1);
        int16 k = 0;
        for (int16 i = 0; i < maximum_players; ++i) {
            const player_data *player = get_player_data(i);
            if (!player || i == local_player_index || player->team != local_team_index ||
                (player->flags & _player_absent))
                continue;
            char name[sizeof(player->appearance.name) + 1];
            copy_text(name, player->appearance.name, sizeof(name));
            snprintf(text, sizeof(text), "%d. %s", k + 1, name);
            draw_recipient_box(layout, width, height, k, n, player->appearance.second_color, text);
            ++k;
        }
    } else if (recipients->mode == 1) {
        const int16 n = int16(teams_in_play);
        int16 k = 0;
        for (int16 t = 0; t < maximum_teams; ++t) {
            const team_data *team = get_team_data(t);
            if (!team || t == local_team_index || team->member_count < 1)
                continue;
            const player_data *captain = get_player_data(team->captain);
            if (!captain)
                continue;
            char name[sizeof(captain->appearance.team_name) + 1];
            // A team of one goes by its captain's own name, a larger one by its team name.
            copy_text(name, team->member_count == 1 ? captain->appearance.name : captain->appearance.team_name,
                      sizeof(name));
            snprintf(text, sizeof(text), "%d. %s%s", k + 1,
                     teams_are_allied(t, local_team_index) ? get_check_mark_string() : " ", name);
            draw_recipient_box(layout, width, height, k, n, captain->appearance.color, text);
            ++k;
        }
    }
}

// The layout of the view's text over its whole frame: the in-game text colour, the
// text font for the full log in a full-size view, the captions font otherwise.
text_layout view_text_layout(view_data *view)
{
    // Reads globals without a test, so both render hooks check active() first.
    text_layout layout;
    layout.bitmap = view->destination;
    layout.half = half_size_view(view);
    get_interface_color(in_game_text_color, &layout.color);
    layout.font = get_interface_font(globals->log_mode != 0 && !layout.half ? _interface_font_text
                                                                           : _interface_font_captions);
    set_rectangle(&layout.area, 0, 0, layout.bitmap->width, layout.bitmap->height);
    return layout;
}

} // namespace

void draw_screen_notice(view_data *view)
{
    if (!active() || !view || !view->destination || globals->notice_index == NONE)
        return;
    const text_layout layout = view_text_layout(view);
    draw_notice(layout, layout.bitmap->width, layout.bitmap->height);
}

// Besides drawing, this is where the live log and the caption age: expired lines and captions are
// let go here, not by a timer.
void draw_screen_text(view_data *view)
{
    if (!active() || !view || !view->destination)
        return;
    text_layout layout = view_text_layout(view);
    const int16 width = layout.bitmap->width;
    const int16 height = layout.bitmap->height;
    // Keeps the log clear of the status bar, which takes 22 pixels and an inset of 4 out of these
    // 30, or 11 and 2 out of 15.
    if (globals->status_line1[0] || globals->status_line2[0])
        layout.area.bottom = int16(layout.area.bottom - (layout.half ? 15 : 30));

    // Read anew at each drawing, so the history shows just while the key is held.
    // screen_text_ticks_to_change uses the stored value.
    globals->live_log_shown = !is_key_down(history_key);
    if (!globals->live_log_shown) {
        const int16 c = int16(globals->history_count);
        // The history is stored oldest first, so the row is turned round: of 5 entries, entry 0
        // goes to row 4 and entry 4 to row 0 at the bottom. It is drawn without fading.
        for (int16 i = 0; i < c; ++i)
            draw_message_log_line(layout, int16(c - i - 1), globals->history[i].player, globals->history[i].text, 0);
    } else {
        const char *text = globals->text_buffer;
        for (int16 i = 0; i < globals->line_count; ++i) {
            const message_log_line &line = globals->lines[i];
            const int32 expired = now() - int32(line.time_posted) - globals->line_lifetime;
            if (expired >= fade_ticks) {
                // Lines behind this one were posted no later, so they have expired too; all from i
                // on are dropped from the end, and the newer lines stay.
                while (globals->line_count > i)
                    drop_oldest_message();
                break;
            }
            // 5 ticks past the lifetime give 21845, and 14 give 61166. The 15th would not fit in
            // 16 bits, but such a line has been dropped above.
            const uint16 fade = expired > 0 ? uint16(expired * 65536 / fade_ticks) : uint16(0);
            draw_message_log_line(layout, i, line.player, text, fade);
            text += line.length;
        }
    }

    // The notice is drawn over everything, the overhead map included (draw_screen_notice).
    if (globals->notice_index == NONE)
        draw_caption(layout, width, height);
    if (globals->status_line1[0] || globals->status_line2[0])
        draw_status_lines(layout, width, height);
    if (recipients->active && recipients->mode != NONE)
        draw_chat_recipients(layout, width, height);
}

} // namespace vask
