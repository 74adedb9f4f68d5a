// Fuzzes the collection reference reader: the bytes are a 'core' tag loaded
// through the "collection reference" group, whose postprocess loads its collection
// (a valid one, "unit", is always there) and builds a table set per permutation;
// then a player's copy is made of it.
#include "graphics_tag_fuzzing.h"
#include "sample_data/encoders/graphics.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    graphics_fuzzing::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    static const std::vector<uint8_t> unit = [] {
        sample_data::built_collection c;
        for (int i = 0; i < 256; ++i)
            c.colors.push_back(rgb_color{uint16(i * 257), uint16(65535 - i * 257), 30000, 0});
        color_range range{};
        range.range_flags = _range_primary_color;
        range.color_mask[3] = 0xFF;
        c.ranges.push_back(range);
        return sample_data::collection_tag_bytes(c);
    }();
    load_tag_files(nullptr, 0, 1);
    const uint32 collection = graphics_fuzzing::add_local_tag(collection_group_tag, "unit", unit.data(), unit.size());
    const uint32 identifier = graphics_fuzzing::add_local_tag(collection_reference_group_tag, "fuzz", data, size);
    graphics_fuzzing::new_map();
    if (identifier != uint32(NONE)) {
        definition_group *group = get_collection_reference_definitions();
        const int16 reference = get_definition(group, get_tag_subgroup(identifier));
        if (reference != NONE) {
            collection_reference_instance_index(reference, 0);
            const rgb_color primary{65535, 0, 0, 0}, secondary{0, 0, 65535, 0};
            bool built;
            new_collection_reference_instance(get_tag_subgroup(identifier), &primary, &secondary, true, &built);
        }
        delete_local_tag(identifier);
    }
    if (collection != uint32(NONE))
        delete_local_tag(collection);
    graphics_fuzzing::end_map();
    dispose_tag_files();
    return 0;
}
