// The "corvelnet" preference record: layout, defaults, repairs, the password's
// scrambling, and the three operations around a login (filling the login settings,
// saving what a stay in the rooms changed, sending the saved game search).
#include "online/corvelnet_preferences.h"

#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "graphics/bitmap_text.h"
#include "online/online_settings.h"
#include "online/service_rooms.h"

#include <cstring>

namespace vask {

// Copies login, set-up and game search values into and out of one stored preference record. Each
// operation loads the shared corvelnet_preferences_record, copies what it needs and releases it
// before returning, so no pointer into the record may be kept past that point. Operations that
// change fields save before the release, while the two that only read release without saving. A
// load that yields null is tolerated: readers fall back to defaults or answer false, writers store
// nothing. The password is scrambled on the way in and unscrambled on the way out with a key
// fetched at each use.
const byte_swap_code corvelnet_preferences_definition[] = {
    _bs_begin_group, 1,
    256, 32, 16, 16,
    _bs_2byte, _bs_2byte, _bs_4byte,
    _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    32, 64,
    _bs_end_group,
};

// The definition must cover exactly the size given here: 256 + 32 + 16 + 16 is 320, the next three
// entries reach 328, six 2-byte fields reach 340, and 32 + 64 ends at 436. A field added to the
// struct needs its entry there too.
preference_record corvelnet_preferences_record = {
    "corvelnet", sizeof(corvelnet_preferences), 1, corvelnet_preferences_defaults, validate_corvelnet_preferences,
    corvelnet_preferences_definition, preference_record_marker, nullptr,
};

namespace {

// Equals 3, so a fresh or repaired record neither saves the password nor asks for a complete
// login.
constexpr uint16 default_corvelnet_flags = _use_matchmaking_service | _no_complete_login;

// The settings are read again at each call, so a password scrambled under one key comes back as
// different text once the configured key changes.
void password_key(uint8 *key)
{
    online_settings settings;
    read_online_settings(&settings);
    std::memcpy(key, settings.password_key, 4);
}

// A field read from the disk ends inside itself.
template <size_t n> void terminate_field(char (&field)[n]) { field[n - 1] = 0; }

corvelnet_preferences *load_record()
{
    return static_cast<corvelnet_preferences *>(load_preferences(&corvelnet_preferences_record));
}

void save_and_release()
{
    // Saving comes first, since the wipe below would otherwise put zeros on disk; disposal comes
    // last, since the wipe still needs the data.
    save_preferences(&corvelnet_preferences_record);
    // The record holds the scrambled password: nothing of it stays in freed memory.
    if (corvelnet_preferences_record.data)
        wipe_memory(corvelnet_preferences_record.data, corvelnet_preferences_record.size);
    dispose_preferences(&corvelnet_preferences_record);
}

} // namespace

void set_default_service_host(char *host) { string_format(host, 256, "%s", default_service_host); }

void corvelnet_preferences_defaults(void *data)
{
    corvelnet_preferences *record = static_cast<corvelnet_preferences *>(data);
    // Zeroing first leaves the password, the reserved bytes and both search names empty without
    // naming them below.
    std::memset(record, 0, sizeof *record);
    set_default_service_host(record->host);
    const char *user = get_user_name();
    string_format(record->user_name, sizeof record->user_name, "%s", user && user[0] ? user : "Player");
    record->flags = default_corvelnet_flags;
    record->room_slot = 0;
    record->service_user_id = uint32(NONE);
    record->search_game_type = -1;
    record->search_option = 2;
    record->search_first_filter = record->search_second_filter = 2;
    record->search_third_filter = record->search_fourth_filter = 2;
}

// Repairs the record in place and answers true in every case, so one bad field never costs the
// player the others.
bool validate_corvelnet_preferences(void *data)
{
    corvelnet_preferences *record = static_cast<corvelnet_preferences *>(data);
    // Only an empty or over-long host is replaced: a valid one is kept, whatever
    // character it begins with.
    if (!record->host[0] || bounded_string_length(record->host, 256) > 255)
        set_default_service_host(record->host);
    if (bounded_string_length(record->user_name, 32) > 31) {
        char node[32] = {};
        get_host_name(node, sizeof node);
        string_format(record->user_name, sizeof record->user_name, "%s", node);
    }
    // An unterminated password is cleared, not cut, because a shortened one would unscramble to a
    // wrong password.
    if (bounded_string_length(record->password, 16) > 15)
        std::memset(record->password, 0, sizeof record->password);
    // Only the four low bits are known flags. A value beyond them is replaced whole, not masked:
    // 20 becomes 3, which also drops its save-password bit.
    if (record->flags > 15)
        record->flags = default_corvelnet_flags;
    terminate_field(record->search_game_name);
    terminate_field(record->search_map_name);
    return true;
}

// Adds the key bytes in rotation, wrapping so that no result is 0, which would end the string
// early. With key byte 100, text byte 200 gives 300, is raised to 301 and stored as 45. The size
// must be at least 1; longer text is cut to size - 1 bytes, and null text gives an empty string.
void scramble_service_password(const char *text, char *scrambled, int32 size)
{
    uint8 key[4];
    password_key(key);
    int32 i = 0;
    for (; text && text[i] && i < size - 1; ++i) {
        const int32 s = uint8(text[i]) + key[i % 4];
        scrambled[i] = char(uint8(s > 255 ? s + 1 : s));
    }
    scrambled[i] = 0;
}

void unscramble_service_password(const char *scrambled, char *text, int32 size)
{
    uint8 key[4];
    password_key(key);
    int32 i = 0;
    for (; scrambled && scrambled[i] && i < size - 1; ++i) {
        // Undoes the wrap: 45 less key byte 100 is -55, and the extra 1 taken off gives -56, which
        // is 200 as a byte. A positive difference never wrapped and is the text byte itself.
        const int32 d = int32(uint8(scrambled[i])) - key[i % 4];
        // A byte 255 whose sum wrapped comes back as 0 by the rule alone; no text byte
        // is 0, so 0 can only stand for 255.
        text[i] = char(d < 0 ? uint8(d - 1) : (d == 0 ? 0xFF : uint8(d)));
    }
    text[i] = 0;
}

int16 fill_login_settings(login_settings *settings, const uint8 *player_block, int32 block_length,
                          const char *user_name, const char *password, char *host)
{
    corvelnet_preferences *record = load_record();
    std::memset(settings, 0, sizeof *settings);
    string_format(settings->product_code, sizeof settings->product_code, "%s", service_product_code);
    settings->version_word = 1;
    string_format(settings->user_name, sizeof settings->user_name, "%s", user_name ? user_name : "");
    string_format(settings->password, sizeof settings->password, "%s", password ? password : "");
    string_format(settings->build_date, sizeof settings->build_date, "%s", service_build_date);
    string_format(settings->build_time, sizeof settings->build_time, "%s", service_build_time);
    // Only the pointer is stored, so the caller's block must outlive the use of these settings,
    // and its length must fit in 16 bits.
    settings->player_block = player_block;
    settings->player_block_length = uint16(block_length);
    settings->region_code = uint16(get_localized_region_code());
    // Login still works without a record: default host, flags left at 0, no saved user id and room
    // slot 0.
    if (!record) {
        set_default_service_host(host);
        settings->saved_user_id = uint32(NONE);
        return 0;
    }
    settings->flags = (record->flags & _player_settings_changed) ? 1 : 0;
    // Three outcomes: no complete login sends NONE, a complete login with no id stored yet sends
    // 0, and otherwise the stored id goes out.
    if (record->flags & _no_complete_login)
        settings->saved_user_id = uint32(NONE);
    else
        settings->saved_user_id = record->service_user_id == uint32(NONE) ? 0 : record->service_user_id;
    string_format(record->user_name, sizeof record->user_name, "%s", settings->user_name);
    // Without the save flag an earlier stored password is erased, so turning the option off takes
    // effect in the record at this login.
    if (record->flags & _save_password)
        scramble_service_password(settings->password, record->password, sizeof record->password);
    else
        std::memset(record->password, 0, sizeof record->password);
    string_format(host, 256, "%s", record->host);
    // Host and slot are copied out before the release, after which the record can no longer be
    // read.
    const int16 slot = int16(record->room_slot);
    save_and_release();
    return slot;
}

// A NONE slot, a null name or a null query leaves the stored value as it was, so callers can
// update one part alone.
void save_service_settings(int16 room_slot, const char *user_name, const game_search_query *query)
{
    corvelnet_preferences *record = load_record();
    if (!record)
        return;
    if (room_slot != NONE)
        record->room_slot = uint16(room_slot);
    if (user_name)
        string_format(record->user_name, sizeof record->user_name, "%s", user_name);
    if (!(record->flags & _no_complete_login))
        record->service_user_id = get_service_user_id();
    if (query) {
        record->search_game_type = query->game_type;
        record->search_option = query->option_word;
        record->search_first_filter = query->filters[0];
        record->search_second_filter = query->filters[1];
        record->search_third_filter = query->filters[2];
        record->search_fourth_filter = query->filters[3];
        string_format(record->search_game_name, sizeof record->search_game_name, "%s", query->game_name);
        string_format(record->search_map_name, sizeof record->search_map_name, "%s", query->map_name);
    }
    save_and_release();
}

// When it answers false, none of the output arguments has been written.
bool load_setup_service_settings(char *user_name, int32 user_name_size, char *password, int32 password_size,
                                 uint16 *options)
{
    corvelnet_preferences *record = load_record();
    if (!record)
        return false;
    string_format(user_name, size_t(user_name_size), "%s", record->user_name);
    unscramble_service_password(record->password, password, password_size);
    *options = record->flags;
    wipe_memory(corvelnet_preferences_record.data, corvelnet_preferences_record.size);
    dispose_preferences(&corvelnet_preferences_record);
    return true;
}

void save_setup_service_settings(const char *user_name, const char *password, uint16 options)
{
    corvelnet_preferences *record = load_record();
    if (!record)
        return;
    string_format(record->user_name, sizeof record->user_name, "%s", user_name ? user_name : "");
    // Clears the tail of a longer earlier password, and is the whole result when the options do
    // not ask for saving.
    std::memset(record->password, 0, sizeof record->password);
    if (options & _save_password)
        scramble_service_password(password, record->password, sizeof record->password);
    // The mask keeps the flags within the 0 to 15 that validation accepts, so saved options are
    // not reset to the defaults.
    record->flags = uint16(options & 15);
    save_and_release();
}

void get_saved_game_search(game_search_query *query)
{
    std::memset(query, 0, sizeof *query);
    // The values set here match the record's own defaults, so a missing record yields the same
    // search as a fresh one. The query word has no field in the record and stays -1.
    query->query_word = -1;
    query->game_type = -1;
    query->option_word = 2;
    for (int16 &filter : query->filters)
        filter = 2;
    corvelnet_preferences *record = load_record();
    if (!record)
        return;
    query->game_type = record->search_game_type;
    query->option_word = record->search_option;
    query->filters[0] = record->search_first_filter;
    query->filters[1] = record->search_second_filter;
    query->filters[2] = record->search_third_filter;
    query->filters[3] = record->search_fourth_filter;
    string_format(query->game_name, sizeof query->game_name, "%s", record->search_game_name);
    string_format(query->map_name, sizeof query->map_name, "%s", record->search_map_name);
    dispose_preferences(&corvelnet_preferences_record);
}

// Without a record it still sends a query: the default one, with empty names.
void send_saved_game_search()
{
    game_search_query query;
    get_saved_game_search(&query);
    set_game_search_query(&query);
}

} // namespace vask
