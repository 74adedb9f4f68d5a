// Fuzzes the preload list reader: the bytes are the data of a map's preload list
// (a 'prel' local tag), which is read as the map set-up reads it and handed to the
// readers that preload what it names.
#include "fuzz_support.h"
#include "tag_files/local_tags.h"
#include "tag_files/preload_definitions.h"

#include <cstdlib>

namespace {

int32_t named = 0;

bool count_entry(vask::tag, vask::tag)
{
    ++named;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_support::start_tag_database();
    vask::allocate_preload_definitions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vask::load_tag_files(nullptr, 0, 1);
    const vask::tag map = vask::four_cc("tst1");
    vask::uint32 list = vask::new_local_tag(vask::preload_group_tag, "tst1", 1);
    if (list != vask::uint32(vask::NONE)) {
        if (size > 0 && vask::tag_file_write(&list, 0, vask::int32(size), data) && vask::finish_local_tag(list)) {
            vask::load_preload_list(map);
            if (const vask::preload_data *loaded = vask::get_loaded_preload_data()) {
                // A list taken lies whole inside the tag.
                if (loaded->count < 0 || (loaded->count > 0 && !loaded->list))
                    std::abort();
                for (vask::int32 i = 0; i < loaded->count; ++i)
                    count_entry(loaded->list[i].group_tag, loaded->list[i].subgroup_tag);
            }
            vask::dispose_preload_list();
        } else {
            vask::abandon_local_tag(list);
        }
    }
    vask::dispose_tag_files();
    vask::clear_pending_error();
    return 0;
}
