// Dialog definitions and their item texts as stored bytes, for the sample data
// builder, the dialog tests, benchmarks and fuzz seeds.
#include "sample_data/encoders/bitmap_dialogs.h"

#include "sample_data/encoders/cseries.h"

#include <cstring>

namespace sample_data {

using namespace vask;

// Builds the tag in two passes over the items: the header and fixed-size item records come first,
// then all the texts in the same order. No record points at its text, so position alone pairs
// them, and an empty text still adds its NUL to keep later texts in step.
std::vector<uint8> dialog_tag_bytes(const built_dialog &dialog)
{
    std::vector<uint8> bytes;
    dialog_definition_header header = {dialog.version, int16(dialog.items.size()), dialog.rect};
    append_record(bytes, header, dialog_definition_header_byte_swap);
    for (const built_dialog_item &item : dialog.items) {
        dialog_item_definition definition;
        // Clears padding and unset fields too, since append_record stores the struct's whole
        // memory.
        std::memset(&definition, 0, sizeof definition);
        definition.type = item.type;
        definition.id = item.id;
        definition.options = item.options;
        definition.initial_value = item.initial_value;
        definition.rect = item.rect;
        append_record(bytes, definition, dialog_item_definition_byte_swap);
    }
    for (const built_dialog_item &item : dialog.items) {
        bytes.insert(bytes.end(), item.text.begin(), item.text.end());
        bytes.push_back(0);
    }
    return bytes;
}

// CR goes only between strings: "OK" and "Cancel" give nine bytes with none at the end.
std::vector<uint8> dialog_strings_bytes(const std::vector<std::string> &lines)
{
    std::vector<uint8> bytes;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            bytes.push_back(13);
        bytes.insert(bytes.end(), lines[i].begin(), lines[i].end());
    }
    return bytes;
}

} // namespace sample_data
