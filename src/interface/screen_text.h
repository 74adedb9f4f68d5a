// The in-game text over the game view: the message log that every subsystem posts to
// (post_message) and that chat lines join, its ten-line history carried by saved
// games, the notice, the caption, the two status lines with the line being typed, the
// chat recipients and the map's text pages. One record allocated at start-up, set up
// for each map by the shell; drawn by render hook 2.
#pragma once

#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "graphics/drawing.h"
#include "input/action_queue.h"
#include "shell/recording.h"

namespace vask {

struct view_data;

constexpr int16 maximum_message_log_lines = 50;
constexpr int32 message_log_buffer_size = 4096;
constexpr int16 status_line_size = 129;
constexpr int32 screen_text_render_hook_key = 2;
// The notice, over the overhead map (key 1) too.
constexpr int32 screen_notice_render_hook_key = 0;

// One shown line of the log.
struct message_log_line {
    int16 player;        // NONE for a line without a speaker
    uint32 time_posted;  // real-time counter
    uint32 length;       // of its text with the NUL
};

enum text_entry_state : int16 {
    _text_entry_none = 0,
    _text_entry_typing = 1,
    _text_entry_finished = 2,
    _text_entry_cancelled = 3,
};

// What the in-game text needs of the program: marks a part of the game view for
// redraw. Registered by the program at start-up; does nothing until then.
struct screen_text_hooks {
    hook<void(const screen_rectangle *rectangle)> invalidate_game_view_rect{"invalidate_game_view_rect"};
};
screen_text_hooks &get_screen_text_hooks();

// Start-up: allocates the record and registers the render hook. When the allocation
// fails nothing is registered, and every call below does nothing.
void initialize_screen_text();
// Each new map, after the interface appearance: clears and activates the record.
void initialize_screen_text_for_new_map();
// When the map ends: deactivates the record and frees the entry field.
void dispose_screen_text_for_map();

// ---- The message log.
// A printf-style line without a speaker; does nothing between maps.
void post_message(int16 replace_last, const char *format, ...) __attribute__((format(printf, 2, 3)));
// A line for a player (a chat line) or NONE. Between maps, or for a speaker outside
// the players in use (shown without a speaker), it is safe; a text too long for the
// buffer is cut.
void add_message_log_line(int16 replace_last, int16 player, const char *text);
void drop_oldest_message();
// Mode 0: 50 lines for 180 ticks; mode 1: 6 lines for 90 ticks. Kept for later maps.
void set_message_log_mode(int16 mode);
int16 get_message_log_mode();
// The saved game's copy of the history (10 entries) and its restoration.
void get_message_history(message_history_line *lines, int16 *count);
void set_message_history(const message_history_line *lines, int16 count);

// Tests and the text pages: the shown lines, newest first, and their texts.
int16 message_log_line_count();
const message_log_line *get_message_log_line(int16 index);
const char *get_message_log_text(int16 index);

// ---- Notice, status lines, text entry, recipients, caption.
// Notice n of list 'ince' unless one is already shown (the first wins until the next map).
void set_screen_notice(int16 notice);
int16 get_screen_notice();
// Each non-null line is copied (128 characters at most); a null clears that line.
void set_status_lines(const char *line1, const char *line2);
void get_status_lines(char *line1, char *line2);
void begin_chat_entry(const char *initial_text, int32 limit);
void end_chat_entry();
// The entry state, with the field's text when not none.
int16 get_chat_entry(char *buffer, int32 size);
// The first look at every action in the game view: true when the entry used it.
bool chat_entry_key(const input_action *action);
// -1 off, 0 teammates, 1 other teams.
void set_chat_recipient_mode(int16 mode);
int16 get_chat_recipient_mode();
// A title and text shown briefly (either may be null).
void display_caption(const char *title, const char *text, int16 ticks);
// Tests: the caption's start (-1 none), duration and width.
void get_caption_state(int32 *start, int16 *duration, uint32 *width);

// ---- Text pages: string n + 1 of the map's text list.
void set_text_page(int16 n);
void page_text(bool forward);
// Turns to page n when the list holds it (a script names the page); false otherwise,
// the text left as it is.
bool turn_text_page_to(int16 n);
void show_text_page(int16 show);
bool text_page_visible();
bool text_page_changed();
void set_text_page_changed(bool changed);
const char *current_text_page();
int16 current_text_page_index();
// Whether page n has been shown since the map began (the first always has).
bool text_page_was_shown(int16 n);
// Tests: the page box's size in pixels.
void get_text_page_box(int16 *width, int16 *height);

// The real-time ticks from now until the text over the view next looks different by
// itself (a log line or the caption starting to fade or fading, the typed line's
// caret): 1 for the next tick, NONE when nothing drawn changes with time alone.
int32 screen_text_ticks_to_change();

// The render hook: the log and the other texts over the view.
void draw_screen_text(view_data *view);
void draw_screen_notice(view_data *view);

} // namespace vask
