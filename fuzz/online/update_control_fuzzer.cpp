// Fuzzes the update server's control stream as the select thread hands it over: the
// input is cut into pieces of a size its first byte chooses and given to the reader,
// which takes whole packets, notes status, size, text and the end of a transfer, and
// gives the stream up on a length under 4 or over 512.
#include "online/update_client.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace vask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = size_t(data[0] % 32) * 4 + 1;
    begin_update_control();
    for (size_t at = 1; at < size; at += piece)
        receive_update_control_bytes(data + at, int32(std::min(piece, size - at)));
    update_control_view view;
    get_update_control_view(&view);
    end_update_control();
    // The text is always terminated inside its field.
    return std::memchr(view.text, 0, sizeof view.text) ? 0 : 1;
}
