// Fuzzes text pasted from the X selection: whatever another client holds there is
// taken as the clipboard's text, pasted into an edit field (Control-V), fed back through
// the input queue as typed keys (as far as the queue takes them) and typed into the
// field, which must stay a terminated text within its limit.
#include "bitmap_dialogs/edit_text.h"
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "input/action_queue.h"
#include "shell/oker_x11.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vask;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    initialize_error_handling("fuzz");
    set_log_stream(nullptr);
    initialize_action_queue();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The selection's bytes as a text (the property's bytes up to the first NUL).
    const std::string pasted(reinterpret_cast<const char *>(data + 1), size - 1);
    oker_clipboardput(pasted.c_str());

    const screen_rectangle rect = {10, 10, 30, 300};
    uint32 flags = _edit_no_width_limit;
    if (data[0] & 1)
        flags |= _edit_hidden_text;
    if (data[0] & 2)
        flags |= _edit_digits_only;
    edit_text *e = new_edit_text(&rect, flags, 0);
    if (!e)
        return 0;
    set_edit_text_limit(e, 2 + (data[0] >> 2) * 4);
    flush_input_actions();

    input_action paste{};
    paste.key_code = 45;
    paste.character = 'v';
    set_input_action_bit(&paste, _function_control_modifier);
    edit_text_handle_key(e, &paste);
    const int16 queued = pending_input_actions();
    if (queued > maximum_pending_input_actions || size_t(queued) > std::strlen(pasted.c_str()))
        std::abort();
    flush_input_actions();

    // The characters as they arrive: each typed into the field.
    for (const char *p = oker_clipboardget(); *p; ++p) {
        input_action typed{};
        typed.key_code = 45;
        typed.character = int16(uint8_t(*p) == '\n' ? ' ' : uint8_t(*p));
        edit_text_handle_key(e, &typed);
    }
    const size_t length = strnlen(e->text, edit_text_buffer_size);
    if (length >= size_t(edit_text_buffer_size) || int32(length) > max_of(e->length_limit - 2, 0))
        std::abort();
    if (e->selection_start < 0 || e->selection_start > e->selection_end || e->selection_end > int16(length))
        std::abort();
    dispose_edit_text(e);
    clear_pending_error();
    return 0;
}
