// Keyboard configurations: the five keyboard sets of the "input" preference record
// and the active one, the game's key numbering (game key codes 0 to 146) with its
// SDL key symbols and typed characters, and the key-help overlay. The input
// controller reads the active set on every action; the keyboard dialog edits sets.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "cseries/rectangles.h"
#include "tag_files/preferences.h"

namespace vask {

constexpr int16 number_of_game_key_codes = 147;
constexpr int16 number_of_input_sets = 5;
constexpr int16 key_definitions_per_set = 52;
constexpr int32 input_set_name_size = 64;

enum input_device : uint16 {
    _input_device_none = 0,
    _input_device_keyboard = 1,
    _input_device_mouse = 2,
};

// Game key codes that other modules name.
enum game_key_code : int16 {
    _key_escape = 0,
    _key_f1 = 1,
    _key_f2 = 2,
    _key_f3 = 3,
    _key_f4 = 4,
    _key_f5 = 5,
    _key_f6 = 6,
    _key_f8 = 8,
    _key_f9 = 9,
    _key_f10 = 10,
    _key_f11 = 11,
    _key_f12 = 12,
    _key_f15 = 15,
    _key_q = 31,
    _key_caps_lock = 44,
    _key_return = 56,
    _key_shift = 57,
    _key_question_mark = 67,
    _key_control = 68,
    _key_option = 69,
    _key_command = 70,
    _key_space = 71,
    _key_delete = 79,
    _key_num_lock = 82,
    _key_keypad_minus = 96,
    _key_keypad_plus = 97,
};

enum key_definition_flags : uint16 {
    _key_definition_value_mask = 0x0F,
    _key_definition_has_value = 0x20,
    _key_definition_in_help = 0x80,   // listed in the key help, editable in the keyboard dialog
};

// One binding: a key or mouse button to a game function.
struct key_definition {
    uint16 device;   // input_device
    uint16 code;     // a game key code; mouse 2 to 5 (3 button 1, 5 button 2, 4 button 3; 2 never down)
    int16 function;  // 0 to 63
    uint16 flags;
};
static_assert(sizeof(key_definition) == 8);

enum input_definition_flags : uint32 {
    _input_definition_default = 0x2,
};

struct input_definition {
    char name[input_set_name_size];   // byte 63 is always 0
    uint32 flags;
    uint8 reserved[26];
    uint16 index;                     // the set's own number, 0 to 4
    key_definition keys[key_definitions_per_set];
};
static_assert(sizeof(input_definition) == 512);

struct mouse_controls {
    uint32 flags;        // mouse_control_flags (input/action_queue.h)
    uint16 fields[8];    // 2, 3, 6, 7, 2, 3, 0, 1 by default; the keyboard dialog writes some, nothing reads them
};
static_assert(sizeof(mouse_controls) == 20);

// The "input" preference record, stored big-endian.
struct input_preferences {
    uint16 active_set;   // 0 to 4
    uint16 reserved;
    input_definition sets[number_of_input_sets];
    mouse_controls mouse[number_of_input_sets];
};
static_assert(sizeof(input_preferences) == 2664);

constexpr const char *input_preferences_name = "input";
constexpr uint32 input_preferences_version = 2;
extern const byte_swap_code input_preferences_definition[];
extern preference_record input_preferences_record;

// One row of the character table: the characters typed by a game key code plain,
// with shift, with option and with shift and option (NONE for none; characters of
// the upper half of the game's 8-bit set are stored sign-extended).
struct key_characters {
    int16 characters[4];
    uint32 flags;   // key_character_flags
};
enum key_character_flags : uint32 {
    _key_no_auto_repeat = 0x1,
};

// The SDL key symbol that a game key code stands for.
int16 game_key_code_symbol(int16 code);
const key_characters *get_key_characters(int16 code);
// The character a key types: column 2 with option, plus 1 with shift.
int16 key_typed_character(int16 code, bool shift, bool option);
bool is_letter_key(int16 code);

// Start-up step: the active and swap settings, then the stored record's active set;
// every failure is out of memory (fatal).
void initialize_keyboard_configurations();
// Lets go of the loaded "input" record (the settings stay allocated, as the input
// controller reads them); the next use reads the record again from the per-user
// folder. Each test that reads the record from a folder of its own calls it.
void dispose_keyboard_configurations();
void select_input_set(int16 n);

// The active settings: read by the input controller on SDL's threads.
const input_definition *get_input_definition();
const mouse_controls *get_mouse_controls();
int16 get_current_input_set();
// Whether the active set binds the key (a game key code) to a game function; main
// thread, which alone changes the active set.
bool key_is_bound(int16 code);

// The stored sets, each set's index field its number and its name the set's
// standard name; and writing them back with the active index (saved at once).
void get_input_sets(input_definition *sets, mouse_controls *controls);
void save_input_sets(const input_definition *sets, const mouse_controls *controls, int16 active_index);
void apply_input_set(const input_definition *set, const mouse_controls *controls, int16 index);
// Keeps the active settings aside and applies default set 0; restore applies them again.
void use_default_input_set();
void restore_input_set();
// The stored names and their default-set flag (bit 1).
void get_input_set_names(char (*names)[input_set_name_size], bool *is_default);
void put_input_set_names(const char (*names)[input_set_name_size], const bool *is_default);

void default_input_set(input_definition *set, mouse_controls *controls, int16 n);
void default_input_preferences(void *record);
bool validate_input_preferences(void *record);

// The keyboard preferences button of the preferences dialog: on a change of item 17,
// opens the keyboard dialog (get_keyboard_hooks().open_keyboard_dialog). Answers 1.
int16 keyboard_preferences_button_proc(void *dialog, int16 message, int16 item);

// ---- Key help: the active set's bindings listed over the view while F8 is held.

struct key_help_entry {
    screen_rectangle box;
    int16 key_code;   // its name is entry key_code of 'inkn'
    int16 function;   // its name is entry function of 'inan'
};
constexpr int16 maximum_key_help_entries = key_definitions_per_set;
// The interface font slot the list is written in: in the small view the captions font
// the score overlay uses there.
int16 key_help_font(bool half_size);
// The boxes of the listed keyboard bindings, in two columns; answers their number.
// They start below top, in rows that shrink so that the list ends above bottom, but
// never below a line of the help's font (get_keyboard_hooks().font_line_height): when
// not every row fits, the list shows the bindings of as many whole rows as fit.
int16 build_key_help_layout(bool half_size, key_help_entry *entries, int16 top = 0, int16 bottom = 32767);

// What the keyboard configurations reach above input, registered by the program at
// start-up: the keyboard dialog, and what the key help needs of the renderer and the
// drawing. Until then the button opens nothing and the key help draws nothing.
struct keyboard_hooks {
    hook<void()> open_keyboard_dialog{"open_keyboard_dialog"};
    // The renderer: adds a {key, procedure} render hook.
    hook<void(int32 key, void (*procedure)(void *view))> add_render_hook{"add_render_hook"};
    // Whether the view is drawn at half size.
    hook<bool(void *view)> view_is_half_size{"view_is_half_size"};
    // The box filled black at half translucency and marked for redrawing.
    hook<void(void *view, const screen_rectangle *box)> fill_box{"fill_box"};
    // A line of white text in interface font slot font, at the box's right or left.
    hook<void(void *view, const char *text, const screen_rectangle *box, int16 font, bool at_right)> draw_text{
        "draw_text"};
    // The view's height, and the top of the rows the key help takes in the view's
    // top-left corner, below the overlays drawn there before it, claiming them down to
    // top + height.
    hook<int16(void *view)> view_height{"view_height"};
    // The height of a line of interface font slot font.
    hook<int16(int16 font)> font_line_height{"font_line_height"};
    // The width of a line of text in interface font slot font.
    hook<int16(int16 font, const char *text)> text_width{"text_width"};
    hook<int16(void *view, int16 height)> take_view_overlay_rows{"take_view_overlay_rows"};
};
keyboard_hooks &get_keyboard_hooks();
// Start-up step: registers draw_key_help as render hook -500.
void install_key_help();
// Render hook, every drawn frame: the list while the help's key (F8) is held.
void draw_key_help(void *view);
void draw_key_help_list(void *view);

} // namespace vask
