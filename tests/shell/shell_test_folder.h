// A scratch per-user folder (the working folder) over the sample data set, with the
// tag database loaded as start-up loads it, for tests of the shell.
#pragma once

#include "cseries/errors.h"
#include "cseries/files.h"
#include "shell/commands.h"
#include "shell/world_clock.h"
#include "tag_files/local_tags.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace shell_test {

namespace fs = std::filesystem;

class shell_folder : public ::testing::Test {
protected:
    fs::path root;
    fs::path previous;

    void SetUp() override
    {
        char pattern[] = "/tmp/vask_shell_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        previous = fs::current_path();
        fs::current_path(root);
        vask::set_file_data_root(VASK_TEST_DATA_DIR);
        vask::initialize_tag_files();
        vask::dispose_tag_files();
        vask::forget_tag_plugins_and_entry_points();
        vask::create_tag_folders();
        // As after the main menu was first built: the plug-in folders scanned, the patch chain loaded.
        vask::reload_plugins();
        ASSERT_TRUE(vask::load_tag_files(nullptr, 0, vask::NONE));
        vask::allocate_game_data();
        vask::allocate_command_queues();
        vask::clear_pending_error();
    }

    void TearDown() override
    {
        vask::dispose_tag_files();
        vask::clear_pending_error();
        fs::current_path(previous);
        std::error_code error;
        fs::remove_all(root, error);
    }
};

} // namespace shell_test
