// The program on an X server of its own, watched through grabs of the X screen and
// driven where the sample data's dialog definitions put their items: the main menu,
// the level chooser, the game view's status bar, the in-game menu and tips, the
// save-name dialog, the level's end, the film and saved-game choosers. Each input is
// given again while the screen still shows what came before it: a loaded machine's
// pass may miss it (the input queue drops what comes while 30 actions wait), and a
// screen that changed is never given the input twice.
#pragma once

#include "program_fixture.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/byte_swapping.h"
#include "cseries/files.h"
#include "cseries/slot_pool.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace program_test {

using vask::screen_rectangle;

// In the program's process before it starts: its own user and mount namespaces (no
// mount is seen outside it, and none outlives it) with a small memory disk (1 MiB)
// over each folder named. The test fills one up through /proc/<pid>/root.
inline bool small_disks_over(std::initializer_list<fs::path> folders)
{
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    std::error_code ignored;
    for (const fs::path &folder : folders)
        fs::create_directories(folder, ignored);
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    const auto write_file = [](const char *path, const std::string &text) {
        const int f = open(path, O_WRONLY);
        const bool written = f >= 0 && write(f, text.data(), text.size()) == ssize_t(text.size());
        if (f >= 0)
            close(f);
        return written;
    };
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    for (const fs::path &folder : folders)
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0)
            return false;
    return true;
}

// Fills a small disk of the program's (a folder of small_disks_over) to the last block.
inline void fill_disk(pid_t program, const fs::path &folder)
{
    const fs::path disk = fs::path("/proc") / std::to_string(program) / "root" / folder.relative_path();
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::vector<char> block(65536, 'x');
    for (int i = 0; i < 64 && filler.write(block.data(), std::streamsize(block.size())); ++i)
        filler.flush();
}

// A dialog as the sample data defines it: its size and its items' rectangles, placed
// on the 640 x 480 window (the bars and the main menu at the top left, the game's
// dialogs and the choosers centred).
struct dialog_layout {
    screen_rectangle rect = {0, 0, 0, 0};
    std::map<int16, screen_rectangle> items;

    int16 width() const { return int16(rect.right - rect.left); }
    int16 height() const { return int16(rect.bottom - rect.top); }
    void centre_in_window()
    {
        const int16 w = width(), h = height();
        rect = screen_rectangle{int16((480 - h) / 2), int16((640 - w) / 2), 0, 0};
        rect.bottom = int16(rect.top + h);
        rect.right = int16(rect.left + w);
    }
    // The centre of an item on the window.
    std::pair<int, int> centre(int16 id) const
    {
        const screen_rectangle &r = items.at(id);
        return {rect.left + (r.left + r.right) / 2, rect.top + (r.top + r.bottom) / 2};
    }
    // An item's rectangle on the window.
    screen_rectangle on_window(int16 id) const
    {
        const screen_rectangle &r = items.at(id);
        return screen_rectangle{int16(rect.top + r.top), int16(rect.left + r.left), int16(rect.top + r.bottom),
                                int16(rect.left + r.right)};
    }
};

// Reads the 'bina' definitions through the tag database over the sample data, in a
// scratch folder of its own; the database is closed again afterwards.
inline bool read_dialog_layouts(const fs::path &scratch, std::initializer_list<vask::tag> codes,
                                std::map<vask::tag, dialog_layout> *layouts)
{
    const fs::path previous = fs::current_path();
    fs::create_directories(scratch);
    fs::current_path(scratch);
    vask::set_file_data_root(VASK_TEST_DATA_DIR);
    vask::initialize_tag_files();
    vask::dispose_tag_files();
    vask::clear_slot_pool(vask::get_tag_plugin_pool());
    vask::clear_slot_pool(vask::get_tag_entry_point_pool());
    vask::create_tag_folders();
    vask::reload_plugins();
    bool read = vask::load_tag_files(nullptr, 0, vask::NONE);
    for (const vask::tag code : codes) {
        if (!read)
            break;
        const uint32 identifier = vask::find_tag(vask::dialog_definition_group_tag, code);
        vask::tag_info info;
        read = identifier != uint32(vask::NONE) && vask::get_tag_info(identifier, &info) && info.size >= 12;
        std::vector<uint8> bytes(read ? size_t(info.size) : 0);
        read = read && vask::tag_file_read(identifier, 0, info.size, bytes.data());
        if (!read)
            break;
        vask::dialog_definition_header header;
        std::memcpy(&header, bytes.data(), sizeof header);
        vask::byte_swap_records("dialog definition header", &header, int32(sizeof header), 1,
                                vask::dialog_definition_header_byte_swap);
        dialog_layout layout;
        layout.rect = header.rect;
        for (int16 i = 0; i < header.item_count && 12 + (i + 1) * 24 <= info.size; ++i) {
            vask::dialog_item_definition item;
            std::memcpy(&item, bytes.data() + 12 + i * 24, sizeof item);
            vask::byte_swap_records("dialog item definition", &item, int32(sizeof item), 1,
                                    vask::dialog_item_definition_byte_swap);
            layout.items[item.id] = item.rect;
        }
        (*layouts)[code] = layout;
    }
    vask::dispose_tag_files();
    vask::clear_slot_pool(vask::get_tag_plugin_pool());
    vask::clear_slot_pool(vask::get_tag_entry_point_pool());
    fs::current_path(previous);
    return read;
}

inline bool blue(const rgb &c) { return c.b >= 70 && c.b > c.r + 40 && c.b > c.g + 30; }
inline bool gold(const rgb &c) { return c.r >= 70 && c.r > c.b + 40 && c.r >= c.g; }
// The game dialogs' dark blue panels.
inline bool dark_panel(const rgb &c) { return c.r < 50 && c.g < 60 && c.b > c.r + 15; }

// A rectangle's pixels, for comparing two screens.
inline std::vector<uint8> pixels_of(const ppm_image &image, const screen_rectangle &r)
{
    std::vector<uint8> out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const rgb c = colour_at(image, x, y);
            out.insert(out.end(), {uint8(c.r), uint8(c.g), uint8(c.b)});
        }
    return out;
}

// The number of distinct colours in a rectangle (a picture has many, a fill few).
inline size_t colours_in(const ppm_image &image, const screen_rectangle &r)
{
    std::vector<uint32> colours;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const rgb c = colour_at(image, x, y);
            colours.push_back(uint32(c.r << 16 | c.g << 8 | c.b));
        }
    std::sort(colours.begin(), colours.end());
    return size_t(std::unique(colours.begin(), colours.end()) - colours.begin());
}

struct dialog_screen : running_program {
    dialog_layout main_menu, level_chooser, status_bar, menu, tips, save_name, level_end, epilogue, film_chooser,
        saved_game_chooser;
    int window_x = 0, window_y = 0;

    void start(const char *name, bool network_of_its_own = false)
    {
        start_server(name, 24, network_of_its_own);
        std::map<vask::tag, dialog_layout> layouts;
        const vask::tag imm6 = vask::four_cc("imm6"), nega = vask::four_cc("nega"), isb6 = vask::four_cc("isb6"),
                        qudi = vask::four_cc("qudi"), gati = vask::four_cc("gati"), sagd = vask::four_cc("sagd"),
                        epdi = vask::four_cc("epdi"), inge = vask::four_cc("inge"), serd = vask::four_cc("serd"),
                        opsg = vask::four_cc("opsg");
        ASSERT_TRUE(read_dialog_layouts(home / "layouts", {imm6, nega, isb6, qudi, gati, sagd, epdi, inge, serd, opsg},
                                        &layouts));
        main_menu = layouts[imm6];
        level_chooser = layouts[nega];
        status_bar = layouts[isb6];
        menu = layouts[qudi];
        tips = layouts[gati];
        save_name = layouts[sagd];
        level_end = layouts[epdi];
        epilogue = layouts[inge];
        film_chooser = layouts[serd];
        saved_game_chooser = layouts[opsg];
        for (dialog_layout *centred :
             {&level_chooser, &menu, &tips, &save_name, &level_end, &epilogue, &film_chooser, &saved_game_chooser})
            centred->centre_in_window();
    }

    void find_the_window()
    {
        ASSERT_TRUE(find_window(std::chrono::seconds(30))) << errors();
        std::string geometry;
        ASSERT_TRUE(xdotool(join("getwindowgeometry --shell ", window), &geometry));
        for (size_t at = 0; at < geometry.size();) {
            const size_t end = geometry.find('\n', at);
            const std::string line = geometry.substr(at, end - at);
            if (line.rfind("X=", 0) == 0)
                window_x = std::stoi(line.substr(2));
            if (line.rfind("Y=", 0) == 0)
                window_y = std::stoi(line.substr(2));
            at = end == std::string::npos ? geometry.size() : end + 1;
        }
    }

    // What the X screen shows of the window (the frame the player sees: the game's own
    // screenshot copies its drawing surface, over which a pass may have drawn the
    // world view since the dialogs were presented).
    bool grab(ppm_image *image)
    {
        const fs::path dump = home / "grab.xwd", picture = home / "grab.ppm";
        const std::string command = join(join(x_client(), "xwd -root -silent > '"), dump.string()) +
                                    join(join("' && xwdtopnm '", dump.string()), "' > '") + picture.string() +
                                    "' 2>/dev/null";
        ppm_image whole;
        if (std::system(command.c_str()) != 0 || !read_with_netpbm(picture.string(), &whole) ||
            whole.width < window_x + 640 || whole.height < window_y + 480)
            return false;
        image->width = 640;
        image->height = 480;
        image->maximum = whole.maximum;
        image->rgb.resize(size_t(640 * 480 * 3));
        for (int y = 0; y < 480; ++y)
            std::memcpy(&image->rgb[size_t(y * 640 * 3)], &whole.rgb[size_t(((y + window_y) * whole.width + window_x) * 3)],
                        640 * 3);
        return true;
    }

    // Grabs until one shows what is wanted, at most the given time; `meanwhile` runs
    // after each grab that does not.
    bool await(const char *what, const std::function<bool(const ppm_image &)> &shows, std::chrono::seconds limit,
               const std::function<void()> &meanwhile = {})
    {
        for (const auto until = clock_type::now() + limit; clock_type::now() < until;) {
            ppm_image image;
            if (grab(&image) && shows(image))
                return true;
            if (meanwhile)
                meanwhile();
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        ADD_FAILURE() << "the screen never showed " << what << "\n" << errors();
        // With VASK_TEST_GRABS naming a folder, the last grab of a failed wait is kept
        // there under the name of what was awaited (the home folder goes with the test).
        if (const char *keep = std::getenv("VASK_TEST_GRABS")) {
            std::error_code ignored;
            fs::copy_file(home / "grab.ppm", fs::path(keep) / join(what, ".ppm"), fs::copy_options::overwrite_existing,
                          ignored);
        }
        return false;
    }

    // Gives an input and waits for the screen it leads to; the input goes again every
    // eighth grab (two to four seconds) that still shows what came before it. A grab
    // that shows neither (a screen on its way) gives nothing.
    bool give_until(const char *what, const std::function<void()> &give,
                    const std::function<bool(const ppm_image &)> &before,
                    const std::function<bool(const ppm_image &)> &shows,
                    std::chrono::seconds limit = std::chrono::seconds(60))
    {
        give();
        int looks = 0;
        return await(what, [&](const ppm_image &image) {
            if (shows(image))
                return true;
            if (before(image) && ++looks % 8 == 0)
                give();
            return false;
        }, limit);
    }

    // A click of the first button held over a few of the game's input passes.
    void press(int x, int y)
    {
        ASSERT_TRUE(xdotool(join(join("mousemove --window ", window), " ") + std::to_string(x) + " " +
                            std::to_string(y)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(xdotool("mousedown 1"));
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        ASSERT_TRUE(xdotool("mouseup 1"));
    }
    void press_item(const dialog_layout &d, int16 id)
    {
        const auto [x, y] = d.centre(id);
        press(x, y);
    }
    void key(const char *name) { ASSERT_TRUE(xdotool(join(join("key --window ", window), " ") + name)); }

    // Whether most of an item's rectangle (its label and frame aside) has the colour.
    static bool item_is(const ppm_image &image, const dialog_layout &d, int16 id, bool (*colour)(const rgb &))
    {
        const screen_rectangle r = d.on_window(id);
        int hits = 0, all = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x, ++all)
                hits += colour(colour_at(image, x, y));
        return all > 0 && hits * 5 >= all * 2;
    }

    // The main menu: its gold buttons (New Game and Quit) over the red band of the dusk
    // sky.
    bool shows_main_menu(const ppm_image &image) const
    {
        const rgb sky = colour_at(image, 100, 300);
        return item_is(image, main_menu, 2, gold) && item_is(image, main_menu, 9, gold) && sky.r > 2 * sky.b &&
               sky.r > 2 * sky.g;
    }
    // The level chooser: its Start and Cancel buttons where the main menu's sky was.
    bool shows_level_chooser(const ppm_image &image) const
    {
        return item_is(image, level_chooser, 1, blue) && item_is(image, level_chooser, 2, blue) &&
               !shows_main_menu(image);
    }
    // The game view: the status bar's Menu button off (blue) and Tips button off.
    bool shows_game_view(const ppm_image &image) const
    {
        return item_is(image, status_bar, 1, blue) && item_is(image, status_bar, 10, blue) && !shows_tips(image);
    }
    // The tips: their dark text panel (item 3) and Close button.
    bool shows_tips(const ppm_image &image) const
    {
        return item_is(image, tips, 3, dark_panel) && item_is(image, tips, 1, blue);
    }
    // The in-game menu: the Menu button on (gold) and the menu's Resume and Quit rows.
    bool shows_menu(const ppm_image &image) const
    {
        return item_is(image, status_bar, 1, gold) && item_is(image, menu, 2, blue) && item_is(image, menu, 1, blue);
    }

    // The splash picture waits for a click; then the main menu.
    void reach_the_main_menu()
    {
        ASSERT_TRUE(await("the main menu", [&](const ppm_image &image) { return shows_main_menu(image); },
                          std::chrono::seconds(60), [&] { press(320, 300); }));
    }

    // New Game from the main menu, then the level chooser's Start (its default button).
    void start_level_one_from_the_main_menu()
    {
        ASSERT_TRUE(give_until("the level chooser", [&] { press_item(main_menu, 2); },
                               [&](const ppm_image &image) { return shows_main_menu(image); },
                               [&](const ppm_image &image) { return shows_level_chooser(image); }));
        ASSERT_TRUE(give_until("level one after the level chooser", [&] { key("Return"); },
                               [&](const ppm_image &image) { return shows_level_chooser(image); },
                               [&](const ppm_image &image) {
                                   return shows_narration(image) || shows_tips(image) || shows_game_view(image);
                               }));
    }

    // After the narration (a key skips it) the game view; the level's tips, whenever
    // they show, are closed with their Close button. The view must show on two grabs
    // in a row: the tips open on the level's first tick.
    void reach_the_game_view()
    {
        int views = 0;
        ASSERT_TRUE(await("the game view", [&](const ppm_image &image) {
            if (shows_tips(image)) {
                views = 0;
                press_item(tips, 1);
                return false;
            }
            if (shows_narration(image)) {
                views = 0;
                key("Return");
                return false;
            }
            views = shows_game_view(image) ? views + 1 : 0;
            return views >= 2;
        }, std::chrono::seconds(120)));
    }

    // The in-game menu, opened by Escape (given again while the game view shows).
    void open_the_game_menu_by_key(const char *what)
    {
        ASSERT_TRUE(give_until(what, [&] { key("Escape"); },
                               [&](const ppm_image &image) { return shows_game_view(image); },
                               [&](const ppm_image &image) { return shows_menu(image); }));
    }

    // The program from its start to level one's game view, with the in-game menu open.
    void start_level_one_and_open_the_game_menu()
    {
        start_game();
        ASSERT_NO_FATAL_FAILURE(find_the_window());
        ASSERT_NO_FATAL_FAILURE(reach_the_main_menu());
        ASSERT_NO_FATAL_FAILURE(start_level_one_from_the_main_menu());
        ASSERT_NO_FATAL_FAILURE(reach_the_game_view());
        ASSERT_NO_FATAL_FAILURE(open_the_game_menu_by_key("the in-game menu"));
    }

    // The in-game menu's Save Game: the save-name dialog, whose default button Return
    // presses, and the game view again once it has saved.
    void save_the_game_from_the_game_menu()
    {
        const auto naming = [&](const ppm_image &image) { return item_is(image, save_name, 1, blue) && !shows_menu(image); };
        ASSERT_TRUE(give_until("the save-name dialog", [&] { press_item(menu, 5); },
                               [&](const ppm_image &image) { return shows_menu(image); }, naming));
        ASSERT_TRUE(give_until("the game view after saving", [&] { key("Return"); }, naming,
                               [&](const ppm_image &image) { return shows_game_view(image); }));
    }

    // The in-game menu's Quit: back to the main menu.
    void quit_to_the_main_menu()
    {
        ASSERT_TRUE(give_until("the main menu after Quit", [&] { press_item(menu, 1); },
                               [&](const ppm_image &image) { return shows_menu(image); },
                               [&](const ppm_image &image) { return shows_main_menu(image); }));
    }

    // The main menu's Quit: the closing picture, then the end with status 0 and no
    // error logged.
    void quit_from_the_main_menu()
    {
        press_item(main_menu, 9);
        int status = -2;
        for (int attempt = 0; attempt < 8 && status == -2; ++attempt) {
            status = wait_for_exit(std::chrono::seconds(5));
            ppm_image image;
            if (status == -2 && grab(&image) && shows_main_menu(image))
                press_item(main_menu, 9);
        }
        if (status == -2)
            status = wait_for_exit(std::chrono::seconds(40));
        EXPECT_EQ(status, 0) << errors();
        const std::string log = errors();
        EXPECT_EQ(log.find("Error:"), std::string::npos) << log;
    }
};

} // namespace program_test
