// A scratch tag database with the shapes, fonts and string lists started and set up
// for a map, and helpers that add generated collections, fonts and string lists as
// local tags, built by the sample data's own builders.
#pragma once

#include "support/tag_scratch_folder.h"

#include "tag_files/definitions.h"
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/machine.h"
#include "graphics/bitmap_helpers.h"
#include "graphics/bitmap_text.h"
#include "graphics/collection_references.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "render/shading_tables.h"
#include "sample_data/encoders/graphics.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace shapes_test {

using namespace vask;
using namespace sample_data;
namespace fs = std::filesystem;

// A grey ramp of 256 colours, colour i = (i x 257) in every channel, except the
// few given.
inline std::vector<rgb_color> ramp_colors(int count = 256)
{
    std::vector<rgb_color> colors;
    for (int i = 0; i < count; ++i)
        colors.push_back(rgb_color{uint16(i * 257), uint16(i * 257), uint16(i * 257), 0});
    return colors;
}

inline built_bitmap solid_bitmap(const char *name, int16 w, int16 h, uint8 index)
{
    return pattern_bitmap(name, w, h, [index](int, int) { return index; });
}

// A glyph that is a full-ink box of w x h with its top at the baseline - h.
inline built_glyph box_glyph(uint16 code, int16 w, int16 h, int16 advance)
{
    built_glyph g;
    g.code = code;
    g.advance = advance;
    g.width = w;
    g.height = h;
    g.x_offset = 0;
    g.y_offset = h;
    g.coverage.assign(size_t(w) * size_t(h), 0);
    return g;
}

// Printable ASCII as boxes: every character 4 wide with an advance of 6, except a
// space (advance 3, no ink).
inline built_font box_font(bool with_space = true)
{
    built_font f;
    f.ascent = 8;
    f.descent = 2;
    f.leading = 1;
    for (uint16 c = 33; c < 127; ++c)
        f.glyphs.push_back(box_glyph(c, 4, 8, 6));
    if (with_space) {
        built_glyph space;
        space.code = ' ';
        space.advance = 3;
        f.glyphs.push_back(space);
    }
    return f;
}

class ShapesTest : public ::testing::Test {
protected:
    tag_scratch_folder folder;
    int16 screen_depth = 0, screen_pixel_format = 0;

    void SetUp() override
    {
        // The tables are built for a 16-bit 1-5-5-5 screen, whatever screen an
        // earlier test left.
        screen_state *screen = get_screen_state();
        screen_depth = screen->depth;
        screen_pixel_format = screen->pixel_format;
        screen->depth = 16;
        screen->pixel_format = _pixel_format_1555;
        static bool started = false;
        if (!started) {
            initialize_error_handling("test");
            register_shading_table_builders();
            initialize_shapes();
            initialize_fonts();
            initialize_string_definitions();
            started = true;
        } else {
            initialize_shapes();
            initialize_fonts();
        }
        ASSERT_TRUE(folder.open("shapes"));
        clear_pending_error();
    }

    // A new map: the groups emptied, 'in#1' read.
    void new_map()
    {
        dispose_fonts();
        dispose_shapes();
        dispose_string_definitions();
        initialize_string_definitions_for_new_map();
        initialize_shapes_for_new_map();
        initialize_fonts_for_new_map();
    }

    void TearDown() override
    {
        dispose_fonts();
        dispose_shapes();
        dispose_string_definitions();
        dispose_tag_files();
        clear_pending_error();
        folder.close();
        get_screen_state()->depth = screen_depth;
        get_screen_state()->pixel_format = screen_pixel_format;
    }

    uint32 add_tag(tag group, const char *name, const std::vector<uint8> &bytes, int16 version = 1)
    {
        uint32 identifier = new_local_tag(group, name, version);
        EXPECT_NE(identifier, uint32(NONE)) << name;
        if (!bytes.empty()) {
            EXPECT_TRUE(tag_file_write(&identifier, 0, int32(bytes.size()), bytes.data()));
        }
        EXPECT_TRUE(finish_local_tag(identifier)) << name;
        return identifier;
    }

    void add_collection(const char *name, const built_collection &c, int16 version = 4)
    {
        add_tag(collection_group_tag, name, collection_tag_bytes(c), version);
    }

    void add_font(const char *name, const built_font &f) { add_tag(font_group_tag, name, font_tag_bytes(f)); }

    void add_string_list(const char *name, const std::vector<std::string> &lines)
    {
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i)
            text += lines[i] + (i + 1 < lines.size() ? "\r\n" : "");
        add_tag(four_cc("stli"), name, std::vector<uint8>(text.begin(), text.end()));
    }

    // The localisation list: language, ellipsis, removed, break after, no break
    // after (double-byte), no break before, region code. (Empty lines make no
    // strings, so every entry holds something.)
    void add_localization(const char *language = "0", const char *ellipsis = "...")
    {
        add_string_list("in#1", {language, ellipsis, " ,.", " -", "\x81\x42", ",.", "7"});
    }
};

} // namespace shapes_test
