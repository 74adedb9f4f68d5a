// The "game" preference record: its defaults, validation and the reached levels,
// the parental-lock password kept as a salted hash with its two dialogs, and the game
// pane of the preferences dialog. Start-up loads it; the main menu, the preferences
// dialog, the map set-up and the world clock read it.
#include "shell/game_preferences.h"

#include "cseries/errors.h"
#include "shell/dialog_services.h"
#include "shell/new_game_parameters.h"
#include "shell/preferences_dialog.h"
#include "tag_files/preferences.h"
#include "tag_files/string_definitions.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace vask {

namespace {

// The password field holds {1, 16 bytes of salt, 32 bytes of PBKDF2-HMAC-SHA256}.
// The leading 1 tells a hash from a password an older record stored in clear
// (typed text never starts with a control character); 0 still means none.
constexpr uint8 password_hash_marker = 1;
constexpr int32 salt_size = 16;
constexpr int32 digest_size = 32;
constexpr int32 hash_iterations = 10000;

const byte_swap_code game_preferences_definition[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_2byte, _bs_2byte,
    _bs_begin_group, maximum_reached_levels, _bs_4byte, _bs_end_group,
    _bs_2byte, _bs_2byte,
    parental_lock_password_size,
    _bs_end_group,
};

game_preferences *loaded() { return static_cast<game_preferences *>(game_preferences_record.data); }

bool stored_as_hash(const char *field) { return uint8(field[0]) == password_hash_marker; }

bool derive(const char *password, const uint8 *salt, uint8 *digest)
{
    const size_t length = strnlen(password, parental_lock_password_size - 1);
    return PKCS5_PBKDF2_HMAC(password, int(length), salt, salt_size, hash_iterations, EVP_sha256(), digest_size,
                             digest) == 1;
}

// Replaces the field with the hash of password; an empty password clears it.
void store_password(char *field, const char *password)
{
    std::memset(field, 0, parental_lock_password_size);
    if (!password || !password[0])
        return;
    uint8 salt[salt_size];
    uint8 digest[digest_size];
    if (RAND_bytes(salt, salt_size) != 1 || !derive(password, salt, digest)) {
        report_error(error_unknown, "shell/game_preferences", __LINE__, "couldn't hash the parental lock password");
        return;
    }
    field[0] = char(password_hash_marker);
    std::memcpy(field + 1, salt, salt_size);
    std::memcpy(field + 1 + salt_size, digest, digest_size);
}

void default_game_preferences(void *data)
{
    game_preferences *p = static_cast<game_preferences *>(data);
    p->flags = 0x13E;
    p->difficulty = 2;
    p->launch_count = 0;
    p->next_tip = 0;
    p->parental_lock_password[0] = 0;
    p->reached_level_count = 1;
    p->reached_levels[0] = first_campaign_level;
}

bool validate_game_preferences(void *data)
{
    game_preferences *p = static_cast<game_preferences *>(data);
    p->flags |= _game_pref_static_main_menu;
    p->difficulty = pin<int16>(p->difficulty, 0, 4);
    if (p->reached_level_count > maximum_reached_levels || p->reached_level_count < 0)
        p->reached_level_count = 0;
    // A password an older record stored in clear is taken once and kept hashed from now on.
    char *field = p->parental_lock_password;
    if (field[0] && !stored_as_hash(field)) {
        char clear[parental_lock_password_size];
        std::memcpy(clear, field, parental_lock_password_size - 1);
        clear[parental_lock_password_size - 1] = 0;
        store_password(field, clear);
        OPENSSL_cleanse(clear, sizeof clear);
    }
    return true;
}

} // namespace

preference_record game_preferences_record = {
    "game", sizeof(game_preferences), 1, default_game_preferences, validate_game_preferences,
    game_preferences_definition, preference_record_marker, nullptr,
};

void initialize_game_preferences()
{
    if (!load_preferences(&game_preferences_record))
        return;
    loaded()->launch_count = uint16(loaded()->launch_count + 1);
    save_game_preferences();
}

void save_game_preferences() { save_preferences(&game_preferences_record); }

game_preferences *get_game_preferences() { return loaded(); }

uint32 get_game_preferences_flags() { return loaded() ? loaded()->flags : 0; }

int16 get_game_preferences_difficulty() { return loaded() ? loaded()->difficulty : int16(2); }

bool game_preferences_level_reached(tag entry_point)
{
    const game_preferences *p = loaded();
    if (!p)
        return false;
    for (int16 i = 0; i < p->reached_level_count && i < maximum_reached_levels; ++i)
        if (p->reached_levels[i] == entry_point)
            return true;
    return false;
}

void game_preferences_add_level(tag entry_point)
{
    game_preferences *p = loaded();
    if (!p || game_preferences_level_reached(entry_point) || p->reached_level_count >= maximum_reached_levels)
        return;
    p->reached_levels[p->reached_level_count++] = entry_point;
    save_game_preferences();
}

void set_parental_lock_password_text(const char *password)
{
    if (loaded())
        store_password(loaded()->parental_lock_password, password);
}

bool parental_lock_password_is_set() { return loaded() && loaded()->parental_lock_password[0] != 0; }

bool parental_lock_password_matches(const char *password)
{
    const game_preferences *p = loaded();
    if (!p)
        return false;
    const char *field = p->parental_lock_password;
    if (!stored_as_hash(field))
        return !field[0] && !password[0];
    uint8 digest[digest_size];
    if (!derive(password, reinterpret_cast<const uint8 *>(field + 1), digest))
        return false;
    return CRYPTO_memcmp(digest, field + 1 + salt_size, digest_size) == 0;
}

namespace {

constexpr tag new_password_dialog = four_cc("nobp");
constexpr tag password_check_dialog = four_cc("nobu");
constexpr tag new_password_background = four_cc("innc");
constexpr tag password_check_background = four_cc("innb");
constexpr uint16 password_dialog_flags = _dialog_flag_no_effect | _dialog_flag_centered;

dialog *open_password_dialog(tag code, tag background)
{
    dialog *d = open_shell_dialog(code, background, _password_ok, _password_cancel, password_dialog_flags);
    if (d)
        get_dialog_services().set_dialog_focus_item(d, _password_text);
    return d;
}

} // namespace

bool set_parental_lock_password()
{
    dialog *d = open_password_dialog(new_password_dialog, new_password_background);
    if (!d)
        return false;
    const dialog_services &s = get_dialog_services();
    char password[parental_lock_password_size] = {}, again[parental_lock_password_size] = {};
    bool set = false;
    for (bool done = false; !done;) {
        const int16 hit = s.modal_dialog();
        if (hit == _password_ok) {
            s.get_edit_control_text(d, _password_text, password, parental_lock_password_size);
            s.get_edit_control_text(d, _password_again, again, parental_lock_password_size);
            if (std::strncmp(password, again, parental_lock_password_size) == 0) {
                set_parental_lock_password_text(password);
                set = done = true;
            } else {
                s.set_edit_control_text(d, _password_text, "");
                s.set_edit_control_text(d, _password_again, "");
                s.set_dialog_focus_item(d, _password_again);
            }
        } else if (hit == _password_cancel || hit == NONE) {
            done = true;
        }
    }
    OPENSSL_cleanse(password, sizeof password);
    OPENSSL_cleanse(again, sizeof again);
    // The typed texts do not stay in the edit fields' memory either.
    s.set_edit_control_text(d, _password_text, "");
    s.set_edit_control_text(d, _password_again, "");
    s.dispose_dialog(d);
    return set;
}

bool check_parental_lock_password()
{
    dialog *d = open_password_dialog(password_check_dialog, password_check_background);
    if (!d)
        return false;
    const dialog_services &s = get_dialog_services();
    char password[parental_lock_password_size] = {};
    bool matched = false;
    for (bool done = false; !done;) {
        const int16 hit = s.modal_dialog();
        if (hit == _password_ok) {
            s.get_edit_control_text(d, _password_text, password, parental_lock_password_size);
            if (parental_lock_password_matches(password))
                matched = done = true;
            else
                s.set_edit_control_text(d, _password_text, "");
        } else if (hit == _password_cancel || hit == NONE) {
            done = true;
        }
    }
    OPENSSL_cleanse(password, sizeof password);
    s.set_edit_control_text(d, _password_text, "");
    s.dispose_dialog(d);
    return matched;
}

namespace {

constexpr tag difficulty_names = four_cc("indl");
constexpr tag lock_button_labels = four_cc("innb");
constexpr tag difficulty_texts = four_cc("in04");
constexpr uint32 selectable_difficulties = 31;   // rows 0 to 4

const char *string_of(tag list, int16 n) { return get_string_from_list(load_string_list(list), n); }

void show_difficulty_text(dialog *d)
{
    const dialog_services &s = get_dialog_services();
    const int32 selected = s.get_selected_string_list_id(d, _game_pane_difficulty_list);
    s.set_static_text(d, _game_pane_difficulty_text, selected >= 0 ? string_of(difficulty_texts, int16(selected)) : "");
}

void label_lock_button(dialog *d)
{
    const bool locked = loaded()->flags & _game_pref_parental_lock;
    get_dialog_services().set_button_label(d, _game_pane_lock_button, string_of(lock_button_labels, locked ? 1 : 0));
}

struct pane_box {
    int16 item;
    uint32 flag;
};
const pane_box pane_boxes[] = {
    {_game_pane_switch_box, _game_pref_pane_switch},
    {_game_pane_status_bar_box, _game_pref_status_bar_shown},
    {_game_pane_control_bar_box, _game_pref_control_bar_shown},
};

} // namespace

int16 game_preferences_pane(void *dialog_pointer, int16 message, int16 item)
{
    game_preferences *p = loaded();
    dialog *d = static_cast<dialog *>(dialog_pointer);
    if (!p || !d || !dialog_services_available())
        return 1;
    const dialog_services &s = get_dialog_services();
    switch (message) {
    case _pane_open:
        s.set_list_compare_proc(d, _game_pane_difficulty_list, nullptr);
        s.fill_string_list_from_strings(d, _game_pane_difficulty_list, difficulty_names, selectable_difficulties, 1);
        s.select_string_list_id(d, _game_pane_difficulty_list, p->difficulty);
        s.set_list_flags(d, _game_pane_difficulty_list, _list_flag_keeps_selection, 1);
        s.set_list_flags(d, _game_pane_difficulty_list, _list_flag_framed, 0);
        label_lock_button(d);
        for (const pane_box &box : pane_boxes)
            s.set_checkbox_value(d, box.item, (p->flags & box.flag) ? 1 : 0);
        show_difficulty_text(d);
        break;
    case _pane_item_hit:
        if (item == _game_pane_difficulty_list) {
            show_difficulty_text(d);
        } else if (item == _game_pane_lock_button) {
            if (!(p->flags & _game_pref_parental_lock)) {
                if (set_parental_lock_password())
                    p->flags |= _game_pref_parental_lock;
            } else if (!parental_lock_password_is_set() || check_parental_lock_password()) {
                p->flags &= ~uint32(_game_pref_parental_lock);
            }
            s.redraw_dialog(d);
            label_lock_button(d);
        }
        break;
    case _pane_accept: {
        for (const pane_box &box : pane_boxes) {
            if (s.get_checkbox_value(d, box.item))
                p->flags |= box.flag;
            else
                p->flags &= ~box.flag;
        }
        const int32 selected = s.get_selected_string_list_id(d, _game_pane_difficulty_list);
        if (selected >= 0)
            p->difficulty = int16(selected);
        save_game_preferences();
        break;
    }
    default:
        break;
    }
    return 1;
}

} // namespace vask
