// Fuzzes the media reader: the bytes are a 'medi' tag (its collection reference
// pointed at the fixed one) loaded through the "media" group.
#include "world/world_fuzzing.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    world_fuzzing::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    load_tag_files(nullptr, 0, 1);
    world_fuzzing::add_fixed_tags(false);
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 8)
        write_big_endian<uint32>(bytes.data() + 4, world_fuzzing::reference_tag);
    const uint32 identifier = world_fuzzing::add_local_tag(media_group_tag, "fuzz", bytes.data(), bytes.size());
    world_fuzzing::new_map();
    if (identifier != uint32(NONE)) {
        const int16 index = get_definition(get_media_definitions(), get_tag_subgroup(identifier));
        new_media_local_projectile_group(index);
        for (int16 slot = 0; slot < media_projectile_group_slots; ++slot)
            get_media_projectile_group(slot);
        delete_local_tag(identifier);
    }
    world_fuzzing::end_map();
    dispose_tag_files();
    return 0;
}
