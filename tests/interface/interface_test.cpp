// The interface definition on generated tags: fonts by slot, colours from the byte
// table, the references walker, and a missing or incomplete appearance.
#include "interface/interface.h"

#include "cseries/string_utilities.h"
#include "graphics/shapes_fixture.h"
#include "interface_collection.h"
#include "graphics/mouse_cursor.h"
#include "sample_data/encoders/interface.h"

#include <vector>

using namespace vask;
using namespace shapes_test;

namespace {

// The interface collection: bitmap 0 is the byte table of colour indices (colour n
// is index 200 + n % 50), sequence 3 the cursors.
built_collection interface_collection()
{
    return interface_collection_with([](int x, int y) { return 200 + (y * 16 + x) % 50; });
}

tag fonts_of(std::initializer_list<const char *> names, tag (&out)[interface_font_slots])
{
    int i = 0;
    for (tag &t : out)
        t = tag(NONE);
    for (const char *n : names)
        out[i++] = n ? name_to_tag(n) : tag(NONE);
    return out[0];
}

std::vector<std::pair<tag, tag>> reported;

} // namespace

class Interface : public ShapesTest {
protected:
    void SetUp() override
    {
        ShapesTest::SetUp();
        static bool started = false;
        if (!started) {
            initialize_interface();
            started = true;
        }
        add_collection("intf", interface_collection());
        add_font("fon0", box_font());
        add_font("fon1", box_font());
        add_font("fon2", box_font());
        add_localization();
    }
    void TearDown() override
    {
        dispose_interface_for_map();
        ShapesTest::TearDown();
    }
    void add_appearance(const char *name, std::initializer_list<const char *> fonts)
    {
        tag slots[interface_font_slots];
        fonts_of(fonts, slots);
        add_tag(interface_group_tag, name, interface_tag_bytes(four_cc("intf"), slots));
    }
};

TEST_F(Interface, AppearanceFontsAndColours)
{
    add_appearance("stin", {"fon0", "fon1", "fon2", "fon1", "gone", nullptr});
    new_map();
    ASSERT_TRUE(initialize_interface_for_new_map(interface_appearance_tag));
    const int16 collection = interface_collection_index();
    EXPECT_EQ(collection, load_collection(four_cc("intf")));
    EXPECT_EQ(interface_color_table_index(), 0);
    EXPECT_EQ(get_interface_font(0), get_font_index(four_cc("fon0")));
    EXPECT_EQ(get_interface_font(2), get_font_index(four_cc("fon2")));
    EXPECT_EQ(get_interface_font(3), get_font_index(four_cc("fon1")));   // resolved when asked
    EXPECT_EQ(get_font_definition(get_interface_font(0))->leading, 1 - 2);   // slot 0's leading, adjusted
    EXPECT_EQ(get_font_definition(get_interface_font(1))->leading, 1);
    clear_pending_error();
    EXPECT_EQ(get_interface_font(4), NONE);   // a missing font: NONE, and its tag is forgotten
    EXPECT_NE(pending_error_kind(), error_none);
    clear_pending_error();
    EXPECT_EQ(get_interface_font(4), NONE);
    EXPECT_EQ(pending_error_kind(), error_none);
    EXPECT_EQ(get_interface_font(5), NONE);
    EXPECT_EQ(get_interface_font(6), NONE);

    rgb_color color;
    get_interface_color(56, &color);
    EXPECT_EQ(color.red, (200 + 56 % 50) * 257);
    get_interface_color(1, &color);
    EXPECT_EQ(color.green, 201 * 257);
    get_interface_color(500, &color);   // past the table
    EXPECT_EQ(color.red, 0);

    // The cursor of the map: cursor 0 from sequence 3.
    EXPECT_EQ(get_mouse_cursor(), 0);

    // The references walker names one collection and six fonts, in that order.
    definition_group *group = get_interface_definitions();
    reported.clear();
    group->references(group, 0, get_definition_data(group, 0), [](tag g, tag s, int16 *, int16) {
        reported.push_back({g, s});
    });
    ASSERT_EQ(reported.size(), 7u);
    EXPECT_EQ(reported[0].first, collection_group_tag);
    EXPECT_EQ(reported[1], std::make_pair(font_group_tag, four_cc("fon0")));
    EXPECT_EQ(reported[6].first, font_group_tag);
}

TEST_F(Interface, MissingFontOfSlotOneFailsTheAppearance)
{
    add_appearance("stin", {"fon0", "gone", "fon2"});
    new_map();
    clear_pending_error();
    EXPECT_TRUE(initialize_interface_for_new_map(interface_appearance_tag));
    EXPECT_NE(pending_error_kind(), error_none);   // the postprocess failed
    clear_pending_error();
    EXPECT_EQ(get_interface_font(0), NONE);
    EXPECT_EQ(interface_collection_index(), NONE);
}

TEST_F(Interface, MissingAppearance)
{
    new_map();
    clear_pending_error();
    EXPECT_FALSE(initialize_interface_for_new_map(interface_appearance_tag));
    EXPECT_NE(pending_error_kind(), error_none);   // the tag's absence, then "interface appearance missing."
    clear_pending_error();
    EXPECT_EQ(get_interface_font(0), NONE);
}
