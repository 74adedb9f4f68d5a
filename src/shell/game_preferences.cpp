// The "game" preference record: its defaults, validation and the reached levels, and
// the parental-lock password kept as a salted hash. Start-up loads it; the program's
// menus and dialogs, the map set-up and the world clock read it.
#include "shell/game_preferences.h"

#include "cseries/errors.h"
#include "shell/new_game_parameters.h"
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

} // namespace vask
