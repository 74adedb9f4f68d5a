// Fuzzes the font reader: the bytes are a 'font' tag loaded through the "font"
// group (its characters read, checked and entered in the lookup), then measured,
// broken into lines and drawn.
#include "graphics_tag_fuzzing.h"

#include <cstring>

// Sets up the tag database and fonts once per process, then gives each input its own round: tag
// files loaded, tag added, map begun, font used, and everything undone in reverse. The two target
// bitmaps are static and outlive the rounds.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    graphics_fuzzing::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vask;
    static bitmap_data *sixteen = new_bitmap(64, 48, 128, _pixel_format_1555, 0);
    static bitmap_data *mask = new_bitmap(64, 48, 64, _pixel_format_index, 0);
    load_tag_files(nullptr, 0, 1);
    const uint32 identifier = graphics_fuzzing::add_local_tag(font_group_tag, "fuzz", data, size);
    graphics_fuzzing::new_map();
    if (identifier != uint32(NONE)) {
        const int16 font = get_font_index(get_tag_subgroup(identifier));
        if (font != NONE) {
            // Mixes style codes, a byte above ASCII, a carriage return and enough words to overrun
            // the 58-pixel-wide rectangle.
            const char *text = "Vask |bII|p: the |iDuskmoren|p \xC3 a long line to break, twice over.\rNext";
            const rgb_color white{65535, 65535, 65535, 0};
            screen_rectangle r{2, 3, 46, 60};
            point2d pen{1, 1};
            for (uint16 flags : {0, 0x10, 0x15, 0x2A, 0x4C}) {
                draw_text(sixteen, &pen, &r, nullptr, font, _style_plain, &white, text, flags, 0);
                // Passes no pen, unlike the call above, so both ways of starting a text are run.
                draw_text(sixteen, nullptr, &r, nullptr, font, _style_bold, &white, text, flags, 30000);
                draw_text(mask, nullptr, &r, nullptr, font, _style_italic, &white, text, flags, 0);
            }
            int16 height;
            get_text_height(text, font, 40, &height);
            get_text_width(font, _style_plain, text);
            adjust_font_leading(font, -2);
        }
        // Outside the font check, so a tag that yielded no font is removed too.
        delete_local_tag(identifier);
    }
    graphics_fuzzing::end_map();
    dispose_tag_files();
    return 0;
}
