// Local tags: the tags the program writes (preferences, films, saved games, preload
// lists, edited content), one file each in the per-user folder, and the single-
// instance lock. The tag database loads them; their owners create, write, rename
// and delete them here.
#pragma once

#include "cseries/cseries.h"
#include "cseries/files.h"
#include "cseries/hooks.h"
#include "tag_files/tag_files.h"

namespace vask {

constexpr const char *single_instance_lock_name = "vask2_lock";

// A new local tag, written whole before it replaces the tags of that name: its file
// is "<name>:new" (made afresh, mode 0600) until finish_local_tag, and the tags it is
// to replace leave the database at once while their files stay as they were. Reads
// and writes of the new tag go to its temporary file meanwhile.
uint32 new_local_tag(tag group_tag, const char *name, int16 version);
// Puts a new local tag in place once everything is written: the temporary file is
// flushed to the disk, renamed over the file it replaces, and the folder flushed; the
// replaced tags' other files are deleted. False, with the tag abandoned, when a write
// to it failed or it cannot be put in place. True for a tag that is not being written.
bool finish_local_tag(uint32 tag_identifier);
// Puts in place a new local tag that its owner could not write whole but has made
// sound as far as it goes (a film cut at its last whole block): the file of that name
// is not replaced but kept beside it, renamed kept_name (or "kept_name 2" and so on,
// the first name free) with a subgroup of its own, and registered. kept receives the
// name it was kept under (tag_name_length + 1 bytes), "" when there was none or it
// could not be renamed. False, as finish_local_tag answers, when the new tag could
// not be put in place.
bool finish_local_tag_keeping_replaced(uint32 tag_identifier, const char *kept_name, char *kept);
// Gives up a new local tag: its temporary file is removed, and the tags it was to
// replace come back, their files untouched. Nothing for a tag not being written.
void abandon_local_tag(uint32 tag_identifier);
bool local_tag_being_written(uint32 tag_identifier);

// The steps of writing a local tag whole, at each of which a test may end the process.
enum local_tag_replace_step : int16 {
    _replace_temporary_created,   // "<name>:new" exists, empty
    _replace_header_written,      // new_local_tag returns
    _replace_data_written,        // finish_local_tag begins
    _replace_synced,              // the temporary file is on the disk
    _replace_renamed,             // it has the final name
    _replace_folder_synced,       // the rename is on the disk
};
// Tests only: a procedure called at each step (nothing by default; reset restores that).
struct local_tag_hooks {
    hook<void(int16 step)> fault_point{"fault_point"};
};
local_tag_hooks &get_local_tag_hooks();
// Makes the tag local first (the identifier may change), then writes at the data offset.
bool tag_file_write(uint32 *tag_identifier, int32 offset, int32 count, const void *data);
bool tag_file_write_array(uint32 *tag_identifier, int32 offset, int32 count, int32 record_size, const void *data);
bool set_tag_info(uint32 *tag_identifier, const tag_info *info);
bool set_tag_name(uint32 *tag_identifier, const char *name);
bool set_tag_user_data(uint32 *tag_identifier, int32 user_data);
bool set_tag_version(uint32 *tag_identifier, int16 version);
bool set_tag_install_class(uint32 *tag_identifier, int16 install_class);
bool copy_tag_to_local(uint32 *tag_identifier);
bool delete_local_tag(uint32 tag_identifier);

// At the end of every load of the database.
void load_local_tags();
// The folder of one group with a folder of its own read again, without reloading the
// database: a file that came since is registered, a tag whose file has gone (and that
// is not being written) is forgotten. The film and saved-game choosers call it as they
// open, so that they list what their folders hold now. Answers how many files of the
// folder (by their names, tags of the group) could not be read as its tags; the reason
// for each is logged, once.
int16 rescan_local_tag_group(tag group_tag);

bool open_local_tag_file(uint32 tag_identifier);
void close_local_tag_file();
void close_current_local_tag_file();
bool single_file_read(int32 offset, int32 count, void *buffer);
bool single_file_write(int32 offset, int32 count, const void *data);
bool write_local_tag_header(const tag_header *header);
int32 local_tag_data_size();

bool create_local_tag_file(const char *name, tag group_tag);
bool delete_local_tag_file(uint32 tag_identifier);
void get_tag_group_folder(tag group_tag, file_spec *spec);
// Part of the database's start-up: the "local" and "plugins" folders.
void create_tag_folders();
tag name_to_local_tag(const char *name);

// The last local tag file that could not be created, written or put in place, as
// "'<path>': <the system's reason>" ("" before any).
const char *local_tag_file_failure();
void forget_local_tag_file_failure();

// At start-up, after the database is loaded: false when another running copy holds
// the lock, or when the lock file cannot be made (the shell then tells the user and
// exits with status 1). A lock file no copy holds is stale and taken over, whatever
// process number it records. Once taken, the partial files a killed save left in the
// per-user folders are removed.
bool acquire_single_instance_lock();
// After a refusal: "" when another copy holds the lock, else what failed, with the
// lock file's absolute path and the system's reason.
const char *single_instance_lock_failure();
// Registered with atexit by a successful acquisition; a second call does nothing.
void release_single_instance_lock();

} // namespace vask
