// In a fuzz build, the seeds of the readers of a player's own files and of the
// system's texts: the "input", "screen preferences" and "progress" records as their
// owners store their defaults, a map's preload list, a mount table naming a CD-ROM and
// text pasted from the X selection.
#include "sample_data/content/writers.h"
#include "sample_data/encoders/cseries.h"

#include "cseries/byte_swapping.h"
#include "graphics/screen.h"
#include "input/keyboard_configurations.h"
#include "program/progress_dialog.h"
#include "tag_files/preload_definitions.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sample_data {

namespace {

using vask::four_cc;

// A stored record: a byte choosing the record when there are several (none when
// negative), its 16-bit version, then its bytes in stored order.
template <typename Record>
std::vector<uint8_t> stored_record(Record record, const vask::byte_swap_code *definition, vask::uint32 version,
                                   int choice = -1)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(3 + sizeof record);
    if (choice >= 0)
        bytes.push_back(uint8_t(choice));
    bytes.push_back(uint8_t(version >> 8));
    bytes.push_back(uint8_t(version));
    append_record(bytes, record, definition);
    return bytes;
}

std::vector<uint8_t> text_seed(uint8_t first, const std::string &text)
{
    std::vector<uint8_t> bytes(1 + text.size());
    bytes[0] = first;
    std::copy(text.begin(), text.end(), bytes.begin() + 1);
    return bytes;
}

} // namespace

bool write_reader_seeds(context &context)
{
    static vask::input_preferences input;
    vask::default_input_preferences(&input);
    write_fuzz_seed(context, "input_preferences",
                    stored_record(input, vask::input_preferences_definition, vask::input_preferences_version),
                    "defaults");

    vask::screen_preferences screen = {};
    screen.flags = vask::_screen_high_detail | vask::_screen_renderer_option;
    screen.device = 0;
    screen.mode = 0;
    screen.brightness = 256;
    write_fuzz_seed(context, "preference_records",
                    stored_record(screen, vask::screen_preferences_definition,
                                  vask::uint32(vask::screen_preferences_version), 0),
                    "screen");
    vask::progress_preferences progress = {};
    progress.steps = vask::default_loading_steps;
    progress.duration = 2400;
    write_fuzz_seed(context, "preference_records",
                    stored_record(progress, vask::progress_preferences_definition, 1, 1), "progress");

    // A map's preload list of two definitions.
    vask::stored_preload_head head = {};
    vask::preload_entry entries[2] = {{four_cc(".256"), four_cc("intf")}, {four_cc("font"), four_cc("in#1")}};
    head.count = 2;
    head.list_offset = vask::preload_list_offset;
    head.list_size = vask::int32(sizeof entries);
    std::vector<uint8_t> list;
    append_record(list, head, vask::stored_preload_head_byte_swap);
    for (const vask::preload_entry &entry : entries)
        append_record(list, entry, vask::preload_entry_byte_swap);
    write_fuzz_seed(context, "preload_list", list, "two entries");

    write_fuzz_seed(context, "mount_table",
                    text_seed(255, "# /etc/fstab\n"
                                   "/dev/sda1 / ext4 errors=remount-ro 0 1\n"
                                   "/dev/null /media/cdrom0 udf,iso9660 user,noauto 0 0\n"),
                    "cdrom");
    write_fuzz_seed(context, "mount_table",
                    text_seed(16, "none /mnt/cdrom supermount dev=/dev/zero,fs=auto,--,user 0 0\n"), "supermount");

    write_fuzz_seed(context, "pasted_text", text_seed(0, "Meet at the ford,\nthen hold the bridge"), "two lines");
    write_fuzz_seed(context, "pasted_text", text_seed(1, "p4ss w0rd"), "password");
    write_fuzz_seed(context, "pasted_text", text_seed(2, "-1200"), "digits");
    return true;
}

} // namespace sample_data
