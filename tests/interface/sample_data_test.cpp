// The sample data's interface tags load without an error: the fonts, the interface
// collection with its cursors, the dialog art with the sequences the dialog toolkit
// draws, the unit collection and its reference, 'in#1' and 'stin'.
#include "interface/interface.h"

#include "graphics/bitmap_blits.h"
#include "graphics/mouse_cursor.h"
#include "graphics/shapes_fixture.h"
#include "cseries/string_utilities.h"
#include "input/keyboard_configurations.h"
#include "interface/report_controls.h"
#include "bitmap_dialogs/dialog_definitions.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

#include "world/mesh.h"
#include "simulation/game_results.h"
#include "graphics/drawing.h"

#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

using namespace vask;
using namespace shapes_test;

class SampleData : public ShapesTest {
protected:
    void SetUp() override
    {
        ShapesTest::SetUp();
        static bool started = false;
        if (!started) {
            initialize_interface();
            started = true;
        }
        set_file_data_root(VASK_TEST_DATA_DIR);
        ASSERT_TRUE(load_tag_files(nullptr, 0, -1));
        new_map();
        clear_pending_error();
    }
    void TearDown() override
    {
        dispose_interface_for_map();
        ShapesTest::TearDown();
    }
};

TEST_F(SampleData, InterfaceTagsLoad)
{
    ASSERT_TRUE(initialize_interface_for_new_map(interface_appearance_tag));
    EXPECT_EQ(pending_error_kind(), error_none);
    for (int16 slot = 0; slot < 5; ++slot) {
        const int16 font = get_interface_font(slot);
        ASSERT_NE(font, NONE) << slot;
        EXPECT_GT(get_font_line_height(font), 8);
        EXPECT_GT(get_text_width(font, _style_plain, "Vask II"), 20);
        EXPECT_NE(get_font_character(font, _style_plain, 0xC3), nullptr);   // the check mark
    }
    // Slot 0 has italic and bold variants.
    const int16 general = get_interface_font(0);
    EXPECT_NE(get_font_character(general, _style_bold, 'A'), get_font_character(general, _style_plain, 'A'));
    EXPECT_NE(get_font_character(general, _style_italic, 'A'), get_font_character(general, _style_plain, 'A'));
    EXPECT_EQ(get_localized_region_code(), 1);
    EXPECT_STREQ(get_check_mark_string(), "\xC3");

    const int16 interface = interface_collection_index();
    EXPECT_EQ(get_sequence_frame_count(interface, mouse_cursor_sequence, _count_frames_per_view), 4);
    for (int16 n = 0; n < 4; ++n) {
        const bitmap_data *cursor = get_shape_bitmap(interface, mouse_cursor_sequence, 0, n, nullptr, nullptr);
        ASSERT_NE(cursor, nullptr);
        EXPECT_LE(cursor->width, maximum_mouse_cursor_size);
        EXPECT_LE(cursor->height, maximum_mouse_cursor_size);
    }
    rgb_color text, bars;
    get_interface_color(56, &text);
    get_interface_color(1, &bars);
    EXPECT_GT(text.red, 60000);
    EXPECT_GT(bars.green, 50000);
    EXPECT_EQ(pending_error_kind(), error_none);
}

// The fonts are built for the game's own 8-bit character set: every character a key
// types (plain, shifted and with option) has a glyph, and 0xA5, which password
// fields show for each hidden character, is a bullet, not a letter or a currency sign.
TEST_F(SampleData, FontsCoverTheGamesCharacterSet)
{
    ASSERT_TRUE(initialize_interface_for_new_map(interface_appearance_tag));
    for (int16 slot = 0; slot < 5; ++slot) {
        const int16 font = get_interface_font(slot);
        ASSERT_NE(font, NONE) << slot;
        for (int16 code = 0; code < number_of_game_key_codes; ++code) {
            const key_characters *row = get_key_characters(code);
            if (!row)
                continue;
            for (const int16 character : row->characters) {
                if (character != NONE) {
                    EXPECT_NE(get_font_character(font, _style_plain, uint8(character)), nullptr)
                        << "slot " << slot << ", key " << code << ", character 0x" << std::hex
                        << int(uint8(character));
                }
            }
        }
        const font_character *bullet = get_font_character(font, _style_plain, 0xA5);
        const font_character *letter = get_font_character(font, _style_plain, 'x');
        ASSERT_NE(bullet, nullptr) << slot;
        ASSERT_NE(letter, nullptr) << slot;
        // A small round dot: about as wide as tall, lower than a small letter, above the baseline.
        EXPECT_LE(std::abs(bullet->width - bullet->height), 2) << slot;
        EXPECT_LT(bullet->height, letter->height) << slot;
        EXPECT_GT(bullet->y_offset - bullet->height, 0) << slot;
    }
}

TEST_F(SampleData, DialogArtHasTheToolkitsSequences)
{
    const int16 baie = load_collection(four_cc("baie"));
    ASSERT_NE(baie, NONE);
    EXPECT_EQ(get_collection_sequence_count(baie), 21);
    struct {
        int16 sequence, views, frames;
    } sequences[] = {
        {0, 3, 3},    // scroll arrows and thumb: normal, pressed, disabled
        {1, 2, 2},    // check box
        {2, 2, 2},    // radio button
        {3, 1, 2},    // buttons 66 to 94 pixels wide
        {4, 3, 9},    // scroll track
        {5, 1, 9},    // dialog background
        {8, 1, 2},    // buttons up to 65
        {11, 1, 2},   // buttons of 95 and more
        {13, 1, 1},   // palette
        {14, 3, 1},   // slider thumb
        {15, 1, 3},   // number arrows
        {16, 1, 2},   // tabs
        {6, 1, 9},    // a picture pop-up's panel
        {7, 1, 1},    // its arrow
        {10, 2, 2},   // the post-game report's view buttons: off and chosen
        {19, 3, 2},   // the online service's three-way choices: either, no, yes; normal and pressed
        {20, 1, 2},   // the rooms' picture buttons
    };
    for (const auto &s : sequences) {
        EXPECT_EQ(get_sequence_frame_count(baie, s.sequence, _count_views), s.views) << s.sequence;
        EXPECT_EQ(get_sequence_frame_count(baie, s.sequence, _count_frames_per_view), s.frames) << s.sequence;
        for (int16 n = 0; n < s.views * s.frames; ++n)
            EXPECT_NE(get_shape_bitmap(baie, s.sequence, NONE, n, nullptr, nullptr), nullptr) << s.sequence;
    }
    EXPECT_EQ(get_shape_bitmap(baie, 3, 0, 0, nullptr, nullptr)->width, 80);
    EXPECT_EQ(get_shape_bitmap(baie, 8, 0, 0, nullptr, nullptr)->width, 60);
    EXPECT_EQ(get_shape_bitmap(baie, 11, 0, 0, nullptr, nullptr)->width, 140);
    rgb_color swatch[8];
    for (int16 n = 0; n < 8; ++n)
        get_sequence_swatch_color(baie, 13, n, &swatch[n]);
    EXPECT_NE(swatch[1].red, swatch[4].red);

    // The background frame covers a dialog.
    bitmap_pointer b = make_bitmap(_pixel_format_565, 200, 120);
    screen_rectangle r;
    set_rectangle(&r, 0, 0, 200, 120);
    draw_shape_frame(b.get(), baie, 5, 0, &r, nullptr, nullptr, 0, 0);
    EXPECT_NE(pixel_at(b.get(), 100, 60), 0u);
    EXPECT_NE(pixel_at(b.get(), 100, 1), pixel_at(b.get(), 100, 60));
    EXPECT_EQ(pending_error_kind(), error_none);
}

// The game's dialogs find the art and the first level's header fields they read: the
// level end's pictures and report colours, the epilogue's picture and its text's
// colour, the narration's pages with their timetable, its colours and title, and the
// briefing.
TEST_F(SampleData, TheGameDialogsArtAndTheFirstLevelsEndAndNarration)
{
    struct {
        char collection[5];
        int16 sequences;
    } collections[] = {{"infs", 1}, {"ingp", 7}, {"ingh", 1}, {"inge", 2}, {"nepi", 5},
                       {"negi", 2}, {"insr", 2}, {"inmb", 1}, {"inrg", 3}};
    for (const auto &c : collections) {
        const int16 art = load_collection(four_cc(c.collection));
        ASSERT_NE(art, NONE) << c.collection;
        EXPECT_EQ(get_collection_sequence_count(art), c.sequences) << c.collection;
    }
    EXPECT_EQ(get_sequence_frame_count(load_collection(four_cc("negi")), 0, _count_all_frames), 14)
        << "a game icon per scoring kind";

    mesh_header header;
    ASSERT_TRUE(read_mesh_header(four_cc("01lv"), &header));
    const uint8 *bytes = reinterpret_cast<const uint8 *>(&header);
    const auto word = [bytes](int offset) {
        tag t;
        std::memcpy(&t, bytes + offset, sizeof t);
        return t;
    };
    const int16 level_end = load_collection(word(144));
    ASSERT_NE(level_end, NONE);
    for (int16 sequence : {0, 1})
        EXPECT_EQ(get_shape_bitmap(level_end, sequence, 0, 0, nullptr, nullptr)->width, 640) << sequence;
    rgb_color text, ours;
    get_sequence_swatch_color(level_end, 2, 0, &text);
    get_sequence_swatch_color(level_end, 2, 1, &ours);
    EXPECT_NE(text.blue, ours.blue) << "the report's colours differ";

    const int16 narration = load_collection(word(148));
    ASSERT_NE(narration, NONE);
    const sequence_entry *pages = get_collection_sequence(narration, 2);
    ASSERT_NE(pages, nullptr);
    EXPECT_STREQ(std::string(pages->name, strnlen(pages->name, sizeof pages->name)).c_str(), "5,10");
    EXPECT_EQ(get_sequence_frame_count(narration, 2, _count_all_frames), 3);
    EXPECT_NE(get_shape_bitmap(narration, 4, 0, 0, nullptr, nullptr), nullptr) << "the title";
    EXPECT_NE(find_tag(four_cc("text"), word(176)), uint32(NONE)) << "the briefing";
    EXPECT_EQ(pending_error_kind(), error_none);
}

TEST_F(SampleData, UnitReference)
{
    definition_group *group = get_collection_reference_definitions();
    const int16 reference = get_definition(group, four_cc("unit"));
    ASSERT_NE(reference, NONE);
    const collection_reference *r = static_cast<collection_reference *>(get_definition_data(group, reference));
    EXPECT_EQ(r->collection_index, load_collection(four_cc("unit")));
    EXPECT_EQ(r->permutation_count, 3);
    const rgb_color primary{65535, 0, 0, 0}, secondary{0, 0, 65535, 0};
    bool built = false;
    EXPECT_NE(new_collection_reference_instance(four_cc("unit"), &primary, &secondary, false, &built), NONE);
    EXPECT_TRUE(built);
    EXPECT_EQ(pending_error_kind(), error_none);
}

namespace {

// A sample dialog's definition read from its tag: the header and every item.
bool read_sample_dialog(tag dialog_code, dialog_definition_header *header, std::vector<dialog_item_definition> *items)
{
    const uint32 t = find_tag(dialog_definition_group_tag, dialog_code);
    if (t == uint32(NONE))
        return false;
    if (!tag_file_read(t, 0, int32(sizeof *header), header))
        return false;
    byte_swap_records("header", header, int32(sizeof *header), 1, dialog_definition_header_byte_swap);
    items->clear();
    for (int16 i = 0; i < header->item_count; ++i) {
        dialog_item_definition item;
        if (!tag_file_read(t, int32(sizeof *header + sizeof item * size_t(i)), int32(sizeof item), &item))
            return false;
        byte_swap_records("item", &item, int32(sizeof item), 1, dialog_item_definition_byte_swap);
        items->push_back(item);
    }
    return true;
}

// The rectangle of one item of a sample dialog, read from its definition tag.
bool sample_dialog_item_rect(tag dialog_code, int16 id, screen_rectangle *rect)
{
    dialog_definition_header header;
    std::vector<dialog_item_definition> items;
    if (!read_sample_dialog(dialog_code, &header, &items))
        return false;
    for (const dialog_item_definition &item : items)
        if (item.id == id) {
            *rect = item.rect;
            return true;
        }
    return false;
}

template <typename... Values> std::string formatted(const char *format, Values... values)
{
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

} // namespace

// The level-end dialog's report, filled with the sample's own summary lines and the
// widest values a level gives (two-digit counts, a full share, the longest unit
// names): in every row each cell's text ends before the next one starts, and every
// cell lies inside the report item. The report neither clips nor scrolls, so with
// every group present and each group of units full it still ends inside its item,
// which lies inside the dialog with no step's button under it.
TEST_F(SampleData, TheLevelEndReportsColumnsKeepApartInsideTheItem)
{
    ASSERT_TRUE(initialize_interface_for_new_map(interface_appearance_tag));
    screen_rectangle item;
    ASSERT_TRUE(sample_dialog_item_rect(four_cc("epdi"), 7, &item));
    const int16 font = get_interface_font(_interface_font_general);
    const int16 lines = load_string_list(four_cc("in03"));
    ASSERT_NE(lines, NONE);
    const auto entry = [&](int16 n) {
        const char *text = get_string_from_list(lines, n);
        return text ? text : "(no such entry)";
    };

    std::vector<std::vector<std::string>> rows[report_group_count];
    rows[1].push_back({entry(7), entry(3), entry(4), entry(5)});
    rows[2].push_back({entry(10), entry(11), entry(12)});
    rows[3].push_back({entry(7), entry(8)});
    rows[3].push_back({entry(24), formatted(entry(19), 99)});
    rows[6].push_back({formatted(entry(23), 999)});
    rows[1].push_back({entry(24), formatted(entry(17), 100.0), formatted(entry(19), 99), formatted(entry(20), 99, 99)});
    // Each unit's names: its kind's singular and plural, then its individual names.
    const tag name_lists[][2] = {{four_cc("solt"), four_cc("soln")},
                                 {four_cc("arct"), four_cc("arcn")},
                                 {four_cc("thrt"), four_cc("thrn")}};
    for (const auto &lists : name_lists) {
        const int16 type_names = load_string_list(lists[0]);
        const int16 names = load_string_list(lists[1]);
        ASSERT_GE(string_list_count(type_names), 2) << tag_to_string(lists[0]);
        const char *many = get_string_from_list(type_names, 1);
        rows[1].push_back({formatted(entry(18), 12, many), formatted(entry(17), 100.0), formatted(entry(19), 99),
                           formatted(entry(20), 12, 12)});
        rows[3].push_back({formatted(entry(18), 12, many), formatted(entry(19), 99)});
        for (int16 i = 0; i < string_list_count(names); ++i)
            rows[2].push_back({formatted(entry(16), get_string_from_list(names, i), get_string_from_list(type_names, 0)),
                               formatted(entry(19), 99), formatted(entry(19), 99)});
    }

    for (int16 group = 0; group < report_group_count; ++group) {
        for (size_t row = 0; row < rows[group].size(); ++row) {
            const std::vector<std::string> &cells = rows[group][row];
            ASSERT_EQ(int16(cells.size()), report_column_count(group)) << "group " << group;
            int16 ink_right = item.left;
            for (int16 c = 0; c < int16(cells.size()); ++c) {
                SCOPED_TRACE(testing::Message() << "group " << group << " row " << row << " column " << c << ": "
                                                << cells[size_t(c)]);
                EXPECT_EQ(cells[size_t(c)].find("%d"), std::string::npos);
                screen_rectangle cell;
                ASSERT_TRUE(report_cell_rectangle(group, int16(row), c, item.left, item.top, &cell));
                const int16 width = get_text_width(font, _style_plain, cells[size_t(c)].c_str());
                // Column 0 starts at the box's left edge; the others end at their own.
                const int16 left = c == 0 ? cell.left : int16(cell.right - width);
                const int16 right = c == 0 ? int16(cell.left + width) : cell.right;
                EXPECT_LE(right, cell.right);
                EXPECT_LE(right, item.right) << "inside the report item";
                EXPECT_GE(left, item.left);
                if (c > 0) {
                    EXPECT_LT(ink_right, left) << "overlaps the column before";
                }
                ink_right = right;
            }
        }
    }

    // Each title line, the widest each can be, ends inside the group's box in the
    // title font: the report draws it on one line.
    const int16 title_font = get_interface_font(3);
    for (const std::string &title :
         {formatted(entry(1), 99), std::string(entry(2)), formatted(entry(6), 99), std::string(entry(25)), std::string(entry(9)),
          formatted(entry(13), 99.99), formatted(entry(14), 99.99), std::string(entry(21)), std::string(entry(22))}) {
        EXPECT_LE(get_text_width(title_font, _style_plain, title.c_str()), 330 - get_font_definition(title_font)->inset)
            << "the title \"" << title << "\" is cut";
    }

    report_summary full{};
    full.group_mask = (1u << report_group_count) - 1;
    for (int16 group = 0; group < report_group_count; ++group)
        full.row_counts[group] = report_column_count(group) ? int16(1 + game_summary_unit_rows) : int16(0);
    // Both sides' kinds end with the row of their other kinds; the enemy's losses to
    // other causes are one line under his table.
    full.row_counts[1] = int16(full.row_counts[1] + 1);
    full.row_counts[3] = int16(full.row_counts[3] + 1);
    full.row_counts[6] = 1;
    EXPECT_LE(report_height(&full), item.bottom - item.top) << "the full report overflows its item";

    dialog_definition_header header;
    std::vector<dialog_item_definition> items;
    ASSERT_TRUE(read_sample_dialog(four_cc("epdi"), &header, &items));
    for (const dialog_item_definition &other : items) {
        SCOPED_TRACE(testing::Message() << "item " << other.id);
        EXPECT_GE(other.rect.left, 0);
        EXPECT_GE(other.rect.top, 0);
        EXPECT_LE(other.rect.right, header.rect.right - header.rect.left) << "inside the dialog";
        EXPECT_LE(other.rect.bottom, header.rect.bottom - header.rect.top) << "inside the dialog";
        // Item 1 is the black cover the dialog fades through, over everything.
        if (other.id == 1 || other.id == 7)
            continue;
        screen_rectangle overlap;
        EXPECT_FALSE(intersect_rectangles(&other.rect, &item, &overlap)) << "lies under the report";
    }
}

namespace {

// The entries of a string list's bytes as its writer meant them: a CR LF pair, a lone
// CR, a lone LF or a NUL ends each one.
std::vector<std::string> written_entries(const std::vector<char> &bytes)
{
    std::vector<std::string> entries(1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == 13 || c == 10 || c == 0) {
            if (c == 13 && i + 1 < bytes.size() && bytes[i + 1] == 10)
                ++i;
            entries.emplace_back();
        } else {
            entries.back() += c;
        }
    }
    return entries;
}

// Every string list loaded: as many strings as its writer's entries, none empty.
void expect_no_empty_string_list_entries(const char *files)
{
    std::vector<uint32> identifiers(static_cast<size_t>(maximum_tags_of_group));
    const int16 count = get_tags_of_group(four_cc("stli"), identifiers.data());
    EXPECT_GT(count, 0) << files;
    for (int16 n = 0; n < count; ++n) {
        const uint32 t = identifiers[size_t(n)];
        const tag code = get_tag_subgroup(t);
        SCOPED_TRACE(testing::Message() << files << ": 'stli' " << tag_to_string(code));
        std::vector<char> bytes(size_t(std::max<int32>(get_tag_size(t), 0)));
        ASSERT_TRUE(bytes.empty() || tag_file_read(t, 0, int32(bytes.size()), bytes.data()));
        const std::vector<std::string> entries = written_entries(bytes);
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string &previous = i ? entries[i - 1] : std::string("(none)");
            EXPECT_FALSE(entries[i].empty()) << "entry " << i << " is empty (after \"" << previous
                                             << "\"); the list drops it and every later entry moves up";
        }
        const int16 list = load_string_list(code);
        ASSERT_NE(list, NONE);
        EXPECT_EQ(size_t(string_list_count(list)), entries.size());
    }
}

} // namespace

// A string list drops empty lines, so an empty entry moves every entry after it to
// the number before: no sample string list has one, in the base files or in any
// plug-in.
TEST_F(SampleData, NoStringListHasAnEmptyEntry)
{
    expect_no_empty_string_list_entries("the base files and patches");
    for (int16 index = 0; index < maximum_tag_file_plugins; ++index) {
        plugin_info plugin;
        if (!get_plugin_info(index, &plugin) || plugin.is_patch)
            continue;
        ASSERT_TRUE(load_tag_files(&index, 1, -1)) << plugin.name;
        new_map();
        expect_no_empty_string_list_entries(plugin.name);
    }
}
