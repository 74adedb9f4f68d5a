// The "corvelnet" preference record: the service host, the user name, the saved
// password (scrambled), the set-up options, the room last used, the service user id
// and the last game search. Loaded and released around each use by the login entry,
// the room dialog, the room loop and the game search dialog; the network set-up shows
// and edits its host, user name, password and options.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "online/service_connection.h"
#include "online/service_protocol.h"
#include "tag_files/preferences.h"

namespace vask {

constexpr const char *default_service_host = "127.0.0.1";
constexpr const char *service_product_code = "VASK";
constexpr const char *service_build_date = "Feb 29 2000";
constexpr const char *service_build_time = "19:45:24";

enum corvelnet_flags : uint16 {
    _use_matchmaking_service = 0x1,
    _no_complete_login = 0x2,
    _save_password = 0x4,
    _player_settings_changed = 0x8,
};

struct corvelnet_preferences {
    char host[256];             // 0
    char user_name[32];         // 256
    char password[16];          // 288: scrambled; empty when not saved
    uint8 reserved[16];         // 304
    uint16 flags;               // 320
    uint16 room_slot;           // 322
    uint32 service_user_id;     // 324
    int16 search_game_type;     // 328
    int16 search_option;        // 330
    int16 search_first_filter;  // 332
    int16 search_third_filter;  // 334
    int16 search_second_filter; // 336
    int16 search_fourth_filter; // 338
    char search_game_name[32];  // 340
    char search_map_name[64];   // 372
};
static_assert(sizeof(corvelnet_preferences) == 436);
extern const byte_swap_code corvelnet_preferences_definition[];
extern preference_record corvelnet_preferences_record;

void corvelnet_preferences_defaults(void *record);
bool validate_corvelnet_preferences(void *record);
void set_default_service_host(char *host);

// Scrambling with the four bytes of the "service-password-key" setting: the result
// has as many bytes as the text and no zero byte, and is terminated (at most 255
// bytes of it are used).
void scramble_service_password(const char *text, char *scrambled, int32 size);
void unscramble_service_password(const char *scrambled, char *text, int32 size);

// Loads the record, fills the login settings, stores the user name and (scrambled,
// when it is to be saved) the password, copies the host (256 bytes) and answers the
// room slot last used; saves and releases the record.
int16 fill_login_settings(login_settings *settings, const uint8 *player_block, int32 block_length,
                          const char *user_name, const char *password, char *host);
// Stores the room slot (unless -1), the user name and the query when given, and the
// current service user id unless no complete login was given.
void save_service_settings(int16 room_slot, const char *user_name, const game_search_query *query);
// What the network set-up shows and edits: the user name (at most 31 characters),
// the saved password, unscrambled (at most 15), and the flags as the set-up's
// options. Loading answers false when there is no record; saving keeps the password
// only when the options ask for it.
bool load_setup_service_settings(char *user_name, int32 user_name_size, char *password, int32 password_size,
                                 uint16 *options);
void save_setup_service_settings(const char *user_name, const char *password, uint16 options);
// The saved query (query word -1), sent with set_game_search_query.
void send_saved_game_search();
// The saved query as it stands in the record.
void get_saved_game_search(game_search_query *query);

} // namespace vask
