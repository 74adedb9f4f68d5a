// Text, a framed shape and the cursor drawn from the sample data into the real
// window, on X servers of depth 16 and 24, checked in a screenshot: each
// XvfbInterface test starts its own Xvfb and runs XvfbChild.Interface on it.
#include "interface/interface.h"

#include "cseries/errors.h"
#include "cseries/files.h"
#include "graphics/bitmap_blits.h"
#include "graphics/bitmap_text.h"
#include "graphics/mouse_cursor.h"
#include "graphics/screen_helpers.h"
#include "graphics/shapes.h"
#include "render/shading_tables.h"
#include "shell/oker_x11.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

using namespace vask;
using namespace screen_test;

namespace {

// The screenshot's pixel, and a colour of a collection as the screen shows it (to
// five bits a channel, which every screen depth keeps).
const uint8 *shot_pixel(const ppm_image &shot, int x, int y)
{
    return &shot.rgb[size_t(y * shot.width + x) * 3];
}

bool shows_color(const ppm_image &shot, int x, int y, const rgb_color &c)
{
    const uint8 *p = shot_pixel(shot, x, y);
    return (p[0] >> 3) == (c.red >> 11) && (p[1] >> 3) == (c.green >> 11) && (p[2] >> 3) == (c.blue >> 11);
}

rgb_color color_of_pixel(int16 collection, const bitmap_data *bitmap, int x, int y)
{
    const uint8 index = bitmap_pixel_address(bitmap, int16(x), int16(y))[0];
    return get_collection_color_table(collection)->colors[index];
}

} // namespace

TEST(XvfbInterface, Depth16) { run_on_xvfb(16, "XvfbChild.Interface"); }
TEST(XvfbInterface, Depth24) { run_on_xvfb(24, "XvfbChild.Interface"); }

TEST(XvfbChild, Interface)
{
    if (!std::getenv("VASK_XVFB_DEPTH"))
        GTEST_SKIP() << "runs inside the Xvfb that an XvfbInterface test starts";

    initialize_error_handling("Vask II");
    ASSERT_EQ(oker_initsdl(SDL_INIT_VIDEO), 0) << SDL_GetError();
    screen_hooks &services = get_screen_hooks();
    services = screen_hooks{};
    services.windowed = [] { return true; };
    services.data_folder = [] { return VASK_TEST_DATA_DIR; };
    services.draw_text = draw_interface_text_line;
    initialize_screen();
    ASSERT_NE(get_screen_surface(), nullptr);

    // The start-up and map set-up steps of the modules involved, on the sample data.
    scratch_folder folder;
    set_file_data_root(VASK_TEST_DATA_DIR);
    initialize_shapes();
    initialize_string_definitions();
    initialize_fonts();
    register_shading_table_builders();
    initialize_tag_files();
    create_tag_folders();
    ASSERT_TRUE(load_tag_files(nullptr, 0, NONE));
    get_mouse_cursor_hooks().collection_index = interface_collection_index;
    get_mouse_cursor_hooks().color_table_index = interface_color_table_index;
    initialize_interface();
    initialize_string_definitions_for_new_map();
    initialize_shapes_for_new_map();
    initialize_fonts_for_new_map();
    ASSERT_TRUE(initialize_interface_for_new_map(interface_appearance_tag));
    ASSERT_EQ(pending_error_kind(), error_none);
    EXPECT_EQ(get_shading_parameters()->depth, get_screen_state()->depth);
    get_mouse_cursor_hooks().mouse_position = [](int16 *x, int16 *y) { *x = 400, *y = 300; };

    screen_rectangle whole;
    get_screen_rectangle(&whole);
    bitmap_data *screen = get_screen_bitmap(&whole);
    ASSERT_NE(screen, nullptr);
    const rgb_color black{0, 0, 0, 0}, white{65535, 65535, 65535, 0};
    draw_rectangle(screen, &black, &whole, nullptr, 0, nullptr);

    // A dialog's background frame, a text in it, and the cursor over the screen.
    const int16 baie = load_collection(four_cc("baie"));
    ASSERT_NE(baie, NONE);
    screen_rectangle dialog;
    set_rectangle(&dialog, 100, 100, 340, 220);
    draw_shape_frame(screen, baie, 5, 0, &dialog, nullptr, nullptr, 0, 0);
    screen_rectangle text_rectangle;
    set_rectangle(&text_rectangle, 120, 140, 320, 170);
    draw_text(screen, nullptr, &text_rectangle, nullptr, get_interface_font(0), _style_plain, &white,
              "Vask II: Duskmoren", _text_center_across, 0);
    screen_rectangle overlay;
    set_rectangle(&overlay, 4, 4, 200, 24);
    services.draw_text(screen, "60.00 fps", &overlay);
    draw_mouse_cursor(screen);
    release_screen_bitmap();
    blit_to_screen(nullptr, nullptr, &whole, &whole);
    ASSERT_TRUE(save_screenshot());
    ppm_image shot;
    ASSERT_TRUE(read_with_netpbm("screen00.ppm", &shot));
    ASSERT_EQ(shot.width, get_screen_surface()->w);

    // The frame: its top-left corner piece at the dialog's corner, its centre tile
    // inside, nothing outside.
    const bitmap_data *corner = get_shape_bitmap(baie, 5, 0, 1, nullptr, nullptr);
    const bitmap_data *centre = get_shape_bitmap(baie, 5, 0, 0, nullptr, nullptr);
    EXPECT_TRUE(shows_color(shot, 100 + 5, 100 + 5, color_of_pixel(baie, corner, 5, 5)));
    // (155, 172) lies in the centre's tile of column 3, row 4 (16 x 16 tiles from the corner).
    EXPECT_TRUE(shows_color(shot, 155, 172, color_of_pixel(baie, centre, 7, 8)));
    EXPECT_TRUE(shows_color(shot, 99, 150, black));

    // The text: white ink inside its rectangle, none above it.
    int ink = 0;
    for (int y = 140; y < 170; ++y)
        for (int x = 120; x < 320; ++x)
            ink += shows_color(shot, x, y, white);
    EXPECT_GT(ink, 40);
    int overlay_ink = 0;
    rgb_color overlay_color;
    get_interface_color(56, &overlay_color);
    for (int y = 4; y < 24; ++y)
        for (int x = 4; x < 200; ++x)
            overlay_ink += shows_color(shot, x, y, overlay_color);
    EXPECT_GT(overlay_ink, 20);

    // The cursor: its key point on the pointer.
    const int16 interface = interface_collection_index();
    point2d key;
    const bitmap_data *arrow = get_shape_bitmap(interface, mouse_cursor_sequence, 0, 0, &key, nullptr);
    ASSERT_NE(arrow, nullptr);
    EXPECT_TRUE(shows_color(shot, 400, 300, color_of_pixel(interface, arrow, key.x, key.y)));
    EXPECT_TRUE(shows_color(shot, 400 + 2, 300 + 5, color_of_pixel(interface, arrow, key.x + 2, key.y + 5)));
    EXPECT_TRUE(shows_color(shot, 399, 299, black));

    dispose_interface_for_map();
    dispose_fonts();
    dispose_shapes();
    dispose_string_definitions();
    dispose_tag_files();
    get_mouse_cursor_hooks() = mouse_cursor_hooks{};
}
