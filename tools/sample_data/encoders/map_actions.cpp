// The script writer: each action is made with the map actions' own operations in a
// parameter buffer of its own, then the whole is written as the mesh stores it.
#include "sample_data/encoders/map_actions.h"

#include "cseries/machine.h"

#include <cstring>

namespace sample_data {

using namespace vask;

// Builds a script in two passes over the map actions' shared state, then has it written as one
// block. The first pass creates every action and notes its index in script order; the second adds
// the parameters, so an action can refer to one that stands later in the script. The finished
// block is copied into a vector before the module's memory is released. When an action or
// parameter cannot be made, the result is empty.
std::vector<uint8_t> map_action_block(const std::vector<script_action> &script, int32 *count)
{
    // Set up once per process; later calls only ask for a new parameter buffer.
    static bool started = false;
    if (!started) {
        initialize_map_actions();
        started = true;
    }
    new_map_action_parameter_buffer();
    std::vector<int16> indices;
    for (const script_action &a : script) {
        const int16 index = copy_map_action(NONE);
        if (index == NONE)
            return {};
        map_action *record = get_map_action(index);
        record->type = a.type;
        record->flags = a.flags;
        record->deactivation_condition = a.condition;
        record->delay = a.delay;
        set_map_action_name(index, a.name);
        indices.push_back(index);
    }
    for (size_t i = 0; i < script.size(); ++i) {
        for (const script_parameter &p : script[i].parameters) {
            // A script's parameters are short: a fixed buffer holds any of them.
            uint8_t elements[1024];
            size_t used = 0;
            const auto append = [&elements, &used](const void *bytes, int16 size) {
                if (used + size_t(size) <= sizeof elements) {
                    std::memcpy(elements + used, bytes, size_t(size));
                    used += size_t(size);
                }
            };
            int16 n = 0;
            // Actions are named in the script but stored by identifier. Each name is compared with
            // every action, so a name shared by two actions adds two identifiers, and a name that
            // matches nothing adds none.
            if (p.type == _parameter_action_identifier) {
                for (const char *name : p.actions) {
                    for (size_t j = 0; j < script.size(); ++j) {
                        if (std::strcmp(script[j].name, name) == 0) {
                            const int16 identifier = get_map_action_identifier(indices[j]);
                            append(&identifier, 2);
                            ++n;
                        }
                    }
                }
            } else {
                const int16 width = get_map_action_parameter_type_info(p.type)->element_size;
                // An element of 8 bytes takes two values of 4 bytes each; widths of 4, 2 and 1
                // take one value.
                const int16 per_element = width >= 8 ? int16(width / 4) : int16(1);
                // An incomplete last group is left out: five values at two per element give the
                // groups at 0 and 2, so two elements.
                for (size_t v = 0; v + size_t(per_element) <= p.values.size(); v += size_t(per_element)) {
                    for (int16 k = 0; k < per_element; ++k) {
                        const int32 value = p.values[v + size_t(k)];
                        const int16 bytes = width >= 4 ? int16(4) : width;
                        // Narrowed before copying, so the bytes are those of a whole int16 or int8
                        // in this machine's order and not a piece of an int32.
                        const int16 narrow = int16(value);
                        const int8 tiny = int8(value);
                        append(bytes == 4 ? static_cast<const void *>(&value)
                                          : bytes == 2 ? static_cast<const void *>(&narrow) : &tiny,
                               bytes);
                    }
                    ++n;
                }
            }
            map_action_parameter_ref ref;
            // A parameter without elements is still added, but not grown.
            if (!add_action_parameter(&ref, indices[i], p.name, p.type) ||
                (n > 0 && !grow_action_parameter(&ref, n, elements)))
                return {};
        }
    }
    int32 size = 0;
    // A null block leaves the result empty.
    void *block = write_map_actions(count, &size);
    std::vector<uint8_t> bytes;
    if (block)
        bytes.assign(static_cast<uint8_t *>(block), static_cast<uint8_t *>(block) + size);
    free_memory(block);
    dispose_map_actions();
    return bytes;
}

// The count's low 16 bits go first, high byte first: 300 becomes 0x01, 0x2C. An empty block gives
// just these two bytes.
std::vector<uint8_t> map_action_fuzz_seed(const std::vector<uint8_t> &block, int32 count)
{
    std::vector<uint8_t> seed(block.size() + 2);
    seed[0] = uint8_t(count >> 8);
    seed[1] = uint8_t(count);
    if (!block.empty())
        std::memcpy(seed.data() + 2, block.data(), block.size());
    return seed;
}

} // namespace sample_data
