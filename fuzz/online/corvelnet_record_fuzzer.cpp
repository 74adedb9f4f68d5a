// Fuzzes the "corvelnet" preference record as it is read back from the player's local
// tag: swapped from its stored order, validated (which mends what it must), and its
// saved password unscrambled; every text stays terminated inside its field.
#include "cseries/byte_swapping.h"
#include "online/corvelnet_preferences.h"

#include <cstdint>
#include <cstring>

using namespace vask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size != sizeof(corvelnet_preferences))
        return 0;
    corvelnet_preferences record;
    std::memcpy(&record, data, sizeof record);
    byte_swap_records("corvelnet", &record, int32(sizeof record), 1, corvelnet_preferences_definition);
    validate_corvelnet_preferences(&record);
    char password[sizeof record.password + 1];
    unscramble_service_password(record.password, password, int32(sizeof password));
    if (!std::memchr(password, 0, sizeof password))
        __builtin_trap();
    return 0;
}
