// The keyboard sets of the "input" record and the active settings, the game key
// codes with their SDL symbols and characters, and the key help. Start-up loads the
// record; the input controller reads the active set; the keyboard dialog edits it.
#include "input/keyboard_configurations.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "input/action_queue.h"
#include "input/input_controller_linux.h"
#include "tag_files/string_definitions.h"

#include <SDL/SDL.h>

#include <cstring>
#include <initializer_list>
#include <utility>

namespace vask {

const byte_swap_code input_preferences_definition[] = {
    _bs_begin_group, 1,
    _bs_2byte, _bs_2byte,
    _bs_begin_group, number_of_input_sets,
        int16(input_set_name_size), _bs_4byte, 26, _bs_2byte,
        _bs_begin_group, key_definitions_per_set, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_end_group,
    _bs_end_group,
    _bs_begin_group, number_of_input_sets,
        _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_end_group,
    _bs_end_group,
};

preference_record input_preferences_record = {
    "input", sizeof(input_preferences), input_preferences_version, default_input_preferences,
    validate_input_preferences, input_preferences_definition, preference_record_marker, nullptr,
};

namespace {

constexpr const char *source_file = "input/keyboard_configurations";

// The SDL key symbol of every game key code. Characters typed with shift (braces,
// capitals, punctuation) are their characters' codes: the controller records keys by
// the character they typed.
constexpr int16 key_symbols[number_of_game_key_codes] = {
    SDLK_ESCAPE,
    SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4, SDLK_F5, SDLK_F6, SDLK_F7, SDLK_F8, SDLK_F9, SDLK_F10, SDLK_F11, SDLK_F12,
    SDLK_F13, SDLK_F14, SDLK_F15,
    SDLK_BACKQUOTE,
    SDLK_1, SDLK_2, SDLK_3, SDLK_4, SDLK_5, SDLK_6, SDLK_7, SDLK_8, SDLK_9, SDLK_0,
    SDLK_MINUS, SDLK_PLUS, SDLK_BACKSPACE, SDLK_TAB,
    SDLK_q, SDLK_w, SDLK_e, SDLK_r, SDLK_t, SDLK_y, SDLK_u, SDLK_i, SDLK_o, SDLK_p,
    '{', '}', SDLK_BACKSLASH, SDLK_CAPSLOCK,
    SDLK_a, SDLK_s, SDLK_d, SDLK_f, SDLK_g, SDLK_h, SDLK_j, SDLK_k, SDLK_l,
    SDLK_SEMICOLON, SDLK_QUOTE, SDLK_RETURN, SDLK_LSHIFT,
    SDLK_z, SDLK_x, SDLK_c, SDLK_v, SDLK_b, SDLK_n, SDLK_m,
    SDLK_LESS, SDLK_GREATER, SDLK_QUESTION, SDLK_LCTRL, SDLK_LSUPER, SDLK_MENU, SDLK_SPACE,
    SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_HELP, SDLK_HOME, SDLK_PAGEUP, SDLK_DELETE, SDLK_END,
    SDLK_PAGEDOWN, SDLK_NUMLOCK,
    SDLK_KP_EQUALS, SDLK_KP_DIVIDE, SDLK_KP_MULTIPLY,
    SDLK_KP0, SDLK_KP1, SDLK_KP2, SDLK_KP3, SDLK_KP4, SDLK_KP5, SDLK_KP6, SDLK_KP7, SDLK_KP8, SDLK_KP9,
    SDLK_KP_MINUS, SDLK_KP_PLUS, SDLK_KP_ENTER, SDLK_KP_PERIOD,
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
    'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z',
    SDLK_COLON, SDLK_LEFTPAREN, SDLK_RIGHTPAREN, SDLK_EXCLAIM, SDLK_DOLLAR, SDLK_AT, SDLK_SLASH, '%',
    SDLK_QUOTEDBL, SDLK_PERIOD, SDLK_LEFTBRACKET, SDLK_RIGHTBRACKET, '~', '|', SDLK_UNDERSCORE, SDLK_EQUALS,
    SDLK_COMMA, SDLK_HASH, SDLK_AMPERSAND, SDLK_CARET, SDLK_ASTERISK,
};

// The option and shift-option characters by code (0 for none), as bytes of the
// game's 8-bit character set.
struct option_characters {
    int16 code;
    uint8 option;
    uint8 shift_option;
};
constexpr option_characters option_table[] = {
    {17, 0xC1, 0xDA}, {18, 0xAA, 0xDB}, {19, 0xA3, 0xDC}, {20, 0xA2, 0xDD}, {21, 0xB0, 0xDE}, {22, 0xA4, 0xDF},
    {23, 0xA6, 0xE0}, {24, 0xA5, 0xA1}, {25, 0xBB, 0xE1}, {26, 0xBC, 0xE2}, {27, 0xD0, 0xD0}, {28, 0xB1, 0xB1},
    {31, 0xCF, 0xCE}, {32, 0xB7, 0xE3}, {33, 0xAB, 0xAB}, {34, 0xA8, 0xE4}, {35, 0xA0, 0x00}, {36, 0xB4, 0xE7},
    {37, 0xAC, 0xAC}, {38, 0xF6, 0xF6}, {39, 0xBF, 0xAF}, {40, 0xB9, 0xB8}, {41, 0xD3, 0xD3}, {42, 0xD5, 0xD5},
    {43, 0xC7, 0xC7}, {45, 0x8C, 0x81}, {46, 0xA7, 0xEA}, {47, 0xB6, 0xEB}, {48, 0xC4, 0xEC}, {49, 0xA9, 0xFD},
    {50, 0xFA, 0xEE}, {51, 0xC6, 0xEF}, {52, 0xFB, 0xF0}, {53, 0xC2, 0xF1}, {54, 0xC9, 0xC9}, {55, 0xBE, 0xBE},
    {58, 0xBD, 0xFC}, {59, 0xC5, 0xFE}, {60, 0x8D, 0x82}, {61, 0xC3, 0xD7}, {62, 0xBA, 0xF5}, {63, 0xF7, 0xF7},
    {64, 0xB5, 0xE5}, {65, 0xF8, 0xF8}, {66, 0xF9, 0xF9}, {67, 0xC0, 0xC0},
    {126, 0xF2, 0xF2}, {127, 0xE1, 0xE1}, {128, 0xE2, 0xE2}, {129, 0xDA, 0xDA}, {130, 0xDD, 0xDD},
    {131, 0xDB, 0xDB}, {132, 0xD6, 0xD6}, {134, 0xAE, 0xAE}, {135, 0xB3, 0xB3}, {136, 0xD2, 0xD2},
    {137, 0xD4, 0xD4}, {139, 0xC8, 0xC8}, {140, 0xD1, 0xD1}, {142, 0xB2, 0xB2}, {143, 0xDC, 0xDC},
    {144, 0xE0, 0xE0}, {145, 0xDF, 0xDF}, {146, 0xA1, 0xA1},
};

constexpr bool in_ranges(int16 code, std::initializer_list<std::pair<int16, int16>> ranges)
{
    for (const auto &range : ranges)
        if (code >= range.first && code <= range.second)
            return true;
    return false;
}

constexpr bool types_no_character(int16 code)
{
    return in_ranges(code, {{0, 15}, {29, 30}, {44, 44}, {56, 57}, {68, 70}, {72, 82}, {98, 98}});
}

constexpr bool never_repeats(int16 code) { return in_ranges(code, {{0, 0}, {44, 44}, {56, 57}, {68, 70}}); }

// Space, the keypad and a few symbols type the same character in every column.
constexpr bool same_in_every_column(int16 code)
{
    return in_ranges(code, {{71, 71}, {83, 97}, {99, 99}, {16, 16}, {133, 133}, {138, 138}, {141, 141}});
}

// The lower-case letter key of a capital's code (100 to 125).
constexpr int16 lower_case_letter_codes[26] = {45, 62, 60, 47, 33, 48, 49, 50, 38, 51, 52, 53, 64,
                                               63, 39, 40, 31, 34, 46, 35, 37, 61, 32, 59, 36, 58};

int16 stored_character(uint8 byte) { return byte ? int16(int8(byte)) : int16(NONE); }

const option_characters *find_option_characters(int16 code)
{
    for (const option_characters &row : option_table)
        if (row.code == code)
            return &row;
    return nullptr;
}

struct character_table {
    key_characters rows[number_of_game_key_codes];

    character_table()
    {
        for (int16 code = 0; code < number_of_game_key_codes; ++code) {
            key_characters &row = rows[code];
            row.flags = never_repeats(code) ? uint32(_key_no_auto_repeat) : 0u;
            for (int16 &c : row.characters)
                c = NONE;
            if (types_no_character(code))
                continue;
            const int16 own = key_symbols[code];
            row.characters[0] = own;
            row.characters[1] = is_letter_key(code) && code < 100 ? int16(own - 'a' + 'A') : int16(own);
            if (same_in_every_column(code)) {
                // Keypad symbols are not characters: the keypad types its digits and signs.
                const int16 typed = keypad_character(code);
                for (int16 &c : row.characters)
                    c = typed;
                continue;
            }
            if (code >= 100 && code <= 125) {
                const option_characters *lower = find_option_characters(lower_case_letter_codes[code - 100]);
                row.characters[2] = row.characters[3] = lower ? stored_character(lower->shift_option) : int16(NONE);
            } else if (const option_characters *option = find_option_characters(code)) {
                row.characters[2] = stored_character(option->option);
                row.characters[3] = stored_character(option->shift_option);
            }
        }
    }

    static int16 keypad_character(int16 code)
    {
        static constexpr char keypad[] = "=/*0123456789-+";
        if (code >= 83 && code <= 97)
            return keypad[code - 83];
        if (code == 99)
            return '.';
        return key_symbols[code];
    }
};

const character_table &characters()
{
    static const character_table table;
    return table;
}

struct settings_pair {
    input_definition *definition;
    mouse_controls *controls;
};
settings_pair current_settings = {nullptr, nullptr};
settings_pair swap_settings = {nullptr, nullptr};

keyboard_hooks hooks = {};

constexpr int16 keyboard_button_item = 17;
constexpr int16 item_changed_message = 2;
constexpr int32 key_help_render_key = -500;

input_preferences *stored_record() { return static_cast<input_preferences *>(input_preferences_record.data); }

void *allocate_settings(int32 size, const char *what)
{
    void *block = allocate_memory(uint32(size));
    if (!block) {
        report_error(error_out_of_memory, source_file, __LINE__, "out of memory allocating %d bytes for %s!", size,
                     what);
        return nullptr;
    }
    std::memset(block, 0, size_t(size));
    return block;
}

// The loaded record, loading it on first use; a failure is out of memory (fatal).
input_preferences *loaded_record()
{
    if (!stored_record() && !load_preferences(&input_preferences_record))
        report_error(error_out_of_memory, source_file, __LINE__, "out of memory loading keyboard sets!");
    return stored_record();
}

// The bindings as {device, code, function, flags} rows.
struct binding {
    uint16 device;
    uint16 code;
    int16 function;
    uint16 flags;
};

constexpr uint16 keyboard = _input_device_keyboard;
constexpr uint16 mouse = _input_device_mouse;
constexpr uint16 help = _key_definition_in_help;

constexpr binding shared_first_rows[8] = {
    {mouse, 3, 34, 0}, {mouse, 4, 37, 0}, {mouse, 5, 49, 0}, {mouse, 2, 8, 0},
    {keyboard, 70, 40, 0}, {keyboard, 69, 41, 0}, {keyboard, 68, 42, 0}, {keyboard, 57, 43, 0},
};
constexpr binding right_handed_camera[10] = {
    {keyboard, 32, 2, help}, {keyboard, 46, 3, help}, {keyboard, 58, 6, help}, {keyboard, 59, 7, help},
    {keyboard, 45, 4, help}, {keyboard, 47, 5, help}, {keyboard, 31, 0, help}, {keyboard, 33, 1, help},
    {keyboard, 60, 8, help}, {keyboard, 61, 9, help},
};
constexpr binding left_handed_camera[10] = {
    {keyboard, 94, 2, help}, {keyboard, 91, 3, help}, {keyboard, 87, 6, help}, {keyboard, 89, 7, help},
    {keyboard, 90, 4, help}, {keyboard, 92, 5, help}, {keyboard, 93, 0, help}, {keyboard, 95, 1, help},
    {keyboard, 97, 8, help}, {keyboard, 96, 9, help},
};
constexpr binding shared_last_rows[33] = {
    {keyboard, 16, 10, help}, {keyboard, 48, 11, help}, {keyboard, 71, 12, help}, {keyboard, 56, 13, help},
    {keyboard, 29, 14, help}, {keyboard, 70, 15, help}, {keyboard, 50, 16, help}, {keyboard, 62, 17, help},
    {keyboard, 34, 18, help}, {keyboard, 68, 19, help}, {keyboard, 35, 20, help}, {keyboard, 63, 21, help},
    {keyboard, 36, 22, help}, {keyboard, 43, 23, help}, {keyboard, 49, 24, help},
    {keyboard, 30, 30, 0}, {keyboard, 0, 31, 0}, {keyboard, 28, 32, 0}, {keyboard, 27, 33, 0},
    {keyboard, 17, 25, 0x20 | 0}, {keyboard, 18, 25, 0x20 | 1}, {keyboard, 19, 25, 0x20 | 2},
    {keyboard, 20, 25, 0x20 | 3}, {keyboard, 21, 25, 0x20 | 4}, {keyboard, 22, 25, 0x20 | 5},
    {keyboard, 23, 25, 0x20 | 6}, {keyboard, 24, 25, 0x20 | 7}, {keyboard, 25, 25, 0x20 | 8},
    {keyboard, 26, 25, 0x20 | 9},
    {keyboard, 86, 48, 0},
    {keyboard, 37, 50, help}, {keyboard, 75, 51, help}, {keyboard, 74, 52, help},
};
static_assert(8 + 10 + 33 + 1 == key_definitions_per_set);

void put_bindings(key_definition *keys, const binding *rows, int32 count)
{
    for (int32 i = 0; i < count; ++i)
        keys[i] = {rows[i].device, rows[i].code, rows[i].function, rows[i].flags};
}

void set_name(input_definition *set, const char *name)
{
    std::memset(set->name, 0, sizeof set->name);
    std::memcpy(set->name, name, strnlen(name, sizeof set->name - 1));
}

void standard_set_name(char *buffer, int16 n)
{
    char text[256];
    get_system_string(text, 0, int16(6 + n));
    std::memset(buffer, 0, input_set_name_size);
    std::memcpy(buffer, text, strnlen(text, input_set_name_size - 1));
}

} // namespace

int16 game_key_code_symbol(int16 code)
{
    return code >= 0 && code < number_of_game_key_codes ? key_symbols[code] : int16(NONE);
}

const key_characters *get_key_characters(int16 code)
{
    return code >= 0 && code < number_of_game_key_codes ? &characters().rows[code] : nullptr;
}

int16 key_typed_character(int16 code, bool shift, bool option)
{
    const key_characters *row = get_key_characters(code);
    return row ? row->characters[(option ? 2 : 0) + (shift ? 1 : 0)] : int16(NONE);
}

bool is_letter_key(int16 code)
{
    return in_ranges(code, {{31, 40}, {45, 53}, {58, 64}, {100, 125}});
}

void initialize_keyboard_configurations()
{
    if (!current_settings.definition) {
        current_settings.definition = static_cast<input_definition *>(
            allocate_settings(sizeof(input_definition), "current_settings.input_definition"));
        current_settings.controls = static_cast<mouse_controls *>(
            allocate_settings(sizeof(mouse_controls), "current_settings.mouse_controls"));
        swap_settings.definition = static_cast<input_definition *>(
            allocate_settings(sizeof(input_definition), "swap_settings.input_definition"));
        swap_settings.controls =
            static_cast<mouse_controls *>(allocate_settings(sizeof(mouse_controls), "swap_settings.mouse_controls"));
    }
    if (!stored_record() && !load_preferences(&input_preferences_record)) {
        report_error(error_out_of_memory, source_file, __LINE__, "out of memory loading sets!");
        return;
    }
    select_input_set(int16(stored_record()->active_set));
}

void dispose_keyboard_configurations()
{
    dispose_preferences(&input_preferences_record);
}

void select_input_set(int16 n)
{
    const input_preferences *record = loaded_record();
    if (!record || !current_settings.definition || n < 0 || n >= number_of_input_sets)
        return;
    lock_input_state();
    *current_settings.definition = record->sets[n];
    *current_settings.controls = record->mouse[n];
    current_settings.definition->index = uint16(n);
    unlock_input_state();
}

const input_definition *get_input_definition() { return current_settings.definition; }
const mouse_controls *get_mouse_controls() { return current_settings.controls; }
int16 get_current_input_set() { return current_settings.definition ? int16(current_settings.definition->index) : 0; }

bool key_is_bound(int16 code)
{
    if (const input_definition *set = current_settings.definition)
        for (const key_definition &key : set->keys)
            if (key.device == _input_device_keyboard && key.code == uint16(code))
                return true;
    return false;
}

void get_input_sets(input_definition *sets, mouse_controls *controls)
{
    const input_preferences *record = loaded_record();
    if (!record)
        return;
    for (int16 n = 0; n < number_of_input_sets; ++n) {
        sets[n] = record->sets[n];
        sets[n].index = uint16(n);
        standard_set_name(sets[n].name, n);
        controls[n] = record->mouse[n];
    }
}

void save_input_sets(const input_definition *sets, const mouse_controls *controls, int16 active_index)
{
    input_preferences *record = loaded_record();
    if (!record)
        return;
    record->active_set = uint16(active_index);
    for (int16 n = 0; n < number_of_input_sets; ++n) {
        record->sets[n] = sets[n];
        record->mouse[n] = controls[n];
    }
    validate_input_preferences(record);
    save_preferences(&input_preferences_record);
}

void apply_input_set(const input_definition *set, const mouse_controls *controls, int16 index)
{
    if (!current_settings.definition)
        return;
    lock_input_state();
    *current_settings.definition = *set;
    *current_settings.controls = *controls;
    current_settings.definition->index = uint16(index);
    unlock_input_state();
}

void use_default_input_set()
{
    if (!current_settings.definition)
        return;
    *swap_settings.definition = *current_settings.definition;
    *swap_settings.controls = *current_settings.controls;
    input_definition set;
    mouse_controls controls;
    default_input_set(&set, &controls, 0);
    apply_input_set(&set, &controls, int16(current_settings.definition->index));
}

void restore_input_set()
{
    if (swap_settings.definition)
        apply_input_set(swap_settings.definition, swap_settings.controls, int16(swap_settings.definition->index));
}

void get_input_set_names(char (*names)[input_set_name_size], bool *is_default)
{
    const input_preferences *record = loaded_record();
    if (!record)
        return;
    for (int16 n = 0; n < number_of_input_sets; ++n) {
        std::memcpy(names[n], record->sets[n].name, input_set_name_size);
        names[n][input_set_name_size - 1] = 0;
        is_default[n] = (record->sets[n].flags & _input_definition_default) != 0;
    }
}

void put_input_set_names(const char (*names)[input_set_name_size], const bool *is_default)
{
    input_preferences *record = loaded_record();
    if (!record)
        return;
    for (int16 n = 0; n < number_of_input_sets; ++n) {
        std::memcpy(record->sets[n].name, names[n], input_set_name_size);
        record->sets[n].name[input_set_name_size - 1] = 0;
        if (is_default[n])
            record->sets[n].flags |= _input_definition_default;
        else
            record->sets[n].flags &= ~uint32(_input_definition_default);
    }
}

void default_input_set(input_definition *set, mouse_controls *controls, int16 n)
{
    std::memset(set, 0, sizeof *set);
    put_bindings(set->keys, shared_first_rows, 8);
    put_bindings(set->keys + 8, n == 1 ? left_handed_camera : right_handed_camera, 10);
    put_bindings(set->keys + 18, shared_last_rows, 33);
    char name[input_set_name_size];
    standard_set_name(name, n);
    set_name(set, name);
    set->index = uint16(n);
    *controls = {_mouse_edge_scrolling | _mouse_top_corner_zones | _mouse_bottom_corner_zones, {2, 3, 6, 7, 2, 3, 0, 1}};
}

void default_input_preferences(void *data)
{
    input_preferences *record = static_cast<input_preferences *>(data);
    record->active_set = 0;
    record->reserved = 0;
    for (int16 n = 0; n < number_of_input_sets; ++n) {
        default_input_set(&record->sets[n], &record->mouse[n], n);
        record->sets[n].flags |= _input_definition_default;
    }
}

bool validate_input_preferences(void *data)
{
    input_preferences *record = static_cast<input_preferences *>(data);
    for (int16 n = 0; n < number_of_input_sets; ++n) {
        record->sets[n].index = uint16(n);
        record->sets[n].name[input_set_name_size - 1] = 0;
    }
    if (record->active_set > number_of_input_sets - 1)
        record->active_set = 0;
    return true;
}

int16 keyboard_preferences_button_proc(void *, int16 message, int16 item)
{
    if (message == item_changed_message && item == keyboard_button_item)
        hooks.open_keyboard_dialog();
    return 1;
}


int16 key_help_font(bool half_size) { return half_size ? int16(2) : int16(1); }

int16 build_key_help_layout(bool half_size, key_help_entry *entries, int16 top, int16 bottom)
{
    const input_definition *set = get_input_definition();
    if (!set)
        return 0;
    int16 listed = 0;
    for (const key_definition &key : set->keys)
        if (key.device != _input_device_none && (key.flags & _key_definition_in_help))
            ++listed;
    const int16 width = half_size ? 155 : 310;
    const int16 gap = half_size ? 5 : 10;
    constexpr int16 margin = 3;
    // Below the overlays over it the rows shrink to fit the view, but each keeps a
    // whole line of the font: rows that do not fit are left out, not written over
    // one another.
    const int16 least = max_of(int16(half_size ? 8 : 16), hooks.font_line_height(key_help_font(half_size)));
    const int16 room = int16(bottom - top - 2 * margin);
    int16 column_rows = int16((listed + 1) / 2);
    int16 height = max_of(int16(half_size ? 10 : 25), least);
    if (column_rows > 0 && room < height * column_rows)
        height = max_of(least, int16(room / column_rows));
    if (room < height * column_rows)
        column_rows = max_of(int16(0), int16(room / height));

    int16 count = 0;
    int16 position = 0;
    for (const key_definition &key : set->keys) {
        if (key.device == _input_device_none || !(key.flags & _key_definition_in_help))
            continue;
        const int16 column = position < column_rows ? int16(0) : int16(1);
        const int16 row = column == 0 ? position : int16(position - column_rows);
        ++position;
        if (row >= column_rows)
            break;
        if (key.device != _input_device_keyboard)
            continue;
        key_help_entry &entry = entries[count++];
        entry.box.left = int16(margin + column * (width + gap));
        entry.box.top = int16(top + margin + row * height);
        entry.box.right = int16(entry.box.left + width);
        entry.box.bottom = int16(entry.box.top + height);
        entry.key_code = int16(key.code);
        entry.function = key.function;
    }
    return count;
}

keyboard_hooks &get_keyboard_hooks() { return hooks; }

void install_key_help()
{
    hooks.add_render_hook(key_help_render_key, draw_key_help);
}

void draw_key_help(void *view)
{
    if (is_key_down(_key_f8))
        draw_key_help_list(view);
}

void draw_key_help_list(void *view)
{
    const int16 function_names = load_string_list(four_cc("inan"));
    const int16 key_names = load_string_list(four_cc("inkn"));
    if (function_names == NONE || key_names == NONE)
        return;
    const bool half_size = hooks.view_is_half_size(view);
    key_help_entry entries[maximum_key_help_entries];
    // The list stands below the frame rate and the score overlay, not over them.
    const int16 top = hooks.take_view_overlay_rows(view, 0);
    const int16 count = build_key_help_layout(half_size, entries, top, hooks.view_height(view));
    int16 bottom = top;
    for (int16 i = 0; i < count; ++i)
        bottom = max_of(bottom, entries[i].box.bottom);
    hooks.take_view_overlay_rows(view, int16(bottom - top));
    const int16 font = key_help_font(half_size);
    for (int16 i = 0; i < count; ++i) {
        const key_help_entry &entry = entries[i];
        hooks.fill_box(view, &entry.box);
        // The key stands whole at the row's right; the action has the room left of it,
        // cut with an ellipsis where it is longer, so the two never run into each other.
        const char *key_name = get_string_from_list(key_names, entry.key_code);
        hooks.draw_text(view, key_name, &entry.box, font, true);
        screen_rectangle action = entry.box;
        const int16 gap = half_size ? int16(4) : int16(8);
        action.right = max_of(action.left, int16(action.right - hooks.text_width(font, key_name ? key_name : "") - gap));
        hooks.draw_text(view, get_string_from_list(function_names, entry.function), &action, font, false);
    }
}

} // namespace vask
