// A stand-in dialog toolkit for the shell's tests that do not open real dialogs: every
// dialog opens as a token, each modal pass answers the next scripted hit, edit fields
// answer scripted texts, confirmations answer as told, and what was asked is recorded.
#pragma once

#include "program/program_dialog_hooks.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace fake_dialogs {

using namespace vask;

// Both directions pass through this record: hits, typed and confirm steer the code under test,
// opened and the snapshot size report what it did, and edit_texts does both, since the code can
// overwrite a field that a test reads afterwards.
struct script_record {
    std::deque<int16> hits;                  // modal answers; NONE once they run out
    std::map<int16, std::string> edit_texts; // what each edit field holds
    std::map<int16, std::string> typed;      // what the player types during the first modal pass
    bool confirm = true;                     // the tag-name and delete confirmations
    std::vector<tag> opened;                 // the dialogs opened, in order
    // Both stay 0 until a snapshot arrives with pixels, so a nonzero size shows that one was set.
    int16 snapshot_width = 0, snapshot_height = 0;
};

// The hooks capture nothing and look here on each call, so a test may change the script between
// calls without installing them again.
inline script_record script;

// Every dialog gets the same non-null address, so success checks pass but two open dialogs can't
// be told apart. It points at a single char and must not be read as a dialog.
inline dialog *token()
{
    static char storage;
    return reinterpret_cast<dialog *>(&storage);
}

inline program_dialog_hooks services()
{
    program_dialog_hooks f;
    f.new_dialog = [](tag code, dialog_hit_procedure, dialog_filter_procedure, int16, uint16) {
        script.opened.push_back(code);
        return token();
    };
    // With hits {5, 1} and typed {3: "Ann"}, the first pass puts "Ann" in item 3 and returns 5,
    // the second returns 1, and later ones return NONE. Typed text lands even when there are no
    // hits.
    f.modal_dialog = [] {
        for (const auto &[item, text] : script.typed)
            script.edit_texts[item] = text;
        // Without this, each later pass would type the same text again over whatever the code had
        // since put in the field.
        script.typed.clear();
        // Calling front() on an empty deque is undefined, so this check has to come first.
        if (script.hits.empty())
            return int16(NONE);
        // The hit is copied because pop_front destroys the element.
        const int16 hit = script.hits.front();
        script.hits.pop_front();
        return hit;
    };
    f.dispose_dialog = [](dialog *) {};
    f.set_dialog_default_item = [](dialog *, int16) {};
    f.set_dialog_cancel_item = [](dialog *, int16) {};
    f.set_dialog_focus_item = [](dialog *, int16) {};
    f.set_dialog_background = [](dialog *, int16, int16) {};
    f.add_dialog_item = [](dialog *, tag, int16, const screen_rectangle *, const void *) { return int32(1); };
    f.get_dialog_item = [](dialog *, int16) { return static_cast<dialog_item *>(nullptr); };
    // All items share one rectangle, so positions worked out from it coincide.
    f.get_dialog_item_rect = [](dialog *, int16, screen_rectangle *r) { *r = {0, 0, 20, 100}; };
    f.show_dialog_item = [](dialog *, int16, int32) {};
    f.enable_dialog_item = [](dialog *, int16, int32) {};
    f.set_dialog_item_key = [](dialog *, int16, int16, int16) {};
    f.redraw_dialog = [](dialog *) {};
    f.redraw_all_dialogs = [] {};
    f.set_static_text = [](dialog *, int16, const char *) {};
    f.set_static_text_style = [](dialog *, int16, int16, int16, const rgb_color *, uint32) {};
    f.get_edit_control_text = [](dialog *, int16 item, char *text, int32 size) {
        // Looking up an item with no text adds an empty entry for it, so the caller reads an empty
        // string.
        const std::string &held = script.edit_texts[item];
        // The copy is cut to fit and terminated: with size 4, "Aldric" becomes "Ald". The "%s"
        // keeps percent signs in the text literal.
        std::snprintf(text, size_t(size), "%s", held.c_str());
    };
    f.set_edit_control_text = [](dialog *, int16 item, const char *text) { script.edit_texts[item] = text; };
    f.set_button_label = [](dialog *, int16, const char *) {};
    f.set_button_picture = [](dialog *, int16, int16, int16) {};
    f.set_button_dimming = [](dialog *, int16, uint32) {};
    f.set_picture_control_shape = [](dialog *, int16, int16, int16, int16) {};
    f.set_picture_control_flags = [](dialog *, int16, uint32) {};
    f.set_picture_control_key_answer = [](dialog *, int16, uint32) {};
    f.set_checkbox_value = [](dialog *, int16, int32) {};
    // Values set on checkboxes and sliders are dropped, so reading one back gives 0, unlike edit
    // fields, which remember.
    f.get_checkbox_value = [](dialog *, int16) { return int16(0); };
    f.set_slider_range = [](dialog *, int16, int32, int32) {};
    f.set_slider_value = [](dialog *, int16, int32) {};
    f.get_slider_value = [](dialog *, int16) { return int32(0); };
    f.set_progress_value = [](dialog *, int16, int32) {};
    f.set_list_flags = [](dialog *, int16, uint16, int32) {};
    f.set_list_compare_proc = [](dialog *, int16, dialog_list_compare_procedure) {};
    f.set_list_double_click_item = [](dialog *, int16, int16) {};
    f.delete_all_list_rows = [](dialog *, int16) {};
    f.add_string_list_row = [](dialog *, int16, const char *, int32, int32) { return int16(0); };
    f.select_string_list_id = [](dialog *, int16, int32) { return int32(0); };
    f.get_selected_string_list_id = [](dialog *, int16) { return int32(NONE); };
    f.fill_string_list_from_strings = [](dialog *, int16, tag, uint32, int32) {};
    f.load_collection = [](tag) { return int16(NONE); };
    f.unload_collection = [](int16) {};
    f.get_collection_sequence_count = [](int16) { return int16(0); };
    f.screen_size_class = [] { return int16(0); };
    // Six units a character whatever the font, so "Ford" measures 24.
    f.get_text_width = [](int16, int16, const char *text) { return int16(6 * std::strlen(text)); };
    f.get_interface_font = [](int16) { return int16(NONE); };
    f.set_key_field_key = [](dialog *, int16, int16) {};
    f.fill_tag_list = [](dialog *, int16, tag, tag_list_filter, int32, bool) {};
    f.tag_list_get_selected_tag = [](dialog *, int16) { return uint32(NONE); };
    f.rename_tag_dialog = [](uint32, const char *, tag) {};
    f.choose_new_tag_name_dialog = [](const char *, tag, const char *, int16) { return uint32(NONE); };
    // This and the delete confirmation share one flag, so a script can't accept one and refuse the
    // other.
    f.confirm_tag_name = [](tag, const char *) { return script.confirm; };
    f.confirm_delete_tag_dialog = [](uint32, tag) { return script.confirm; };
    f.set_snapshot_from_saved_game = [](dialog *, int16, tag) {};
    f.set_snapshot_pixels = [](dialog *, int16, const void *pixels, int16 width, int16 height, int16) {
        // A call with null pixels leaves the last recorded size as it was and doesn't reset it to
        // 0.
        if (pixels) {
            script.snapshot_width = width;
            script.snapshot_height = height;
        }
    };
    f.set_game_description = [](dialog *, int16, const void *, int16) {};
    f.player_list_clear = [](dialog *, int16) {};
    f.player_list_add_player = [](dialog *, int16, const player_entry *, uint32, bool) {};
    f.build_entry_point_cache = [] { return true; };
    f.fill_entry_point_list = [](dialog *, int16, uint32, tag, bool) { return int16(0); };
    f.map_list_get_selected_tag = [](dialog *, int16) { return tag(NONE); };
    f.map_list_get_selected_file_index = [](dialog *, int16) { return int16(NONE); };
    f.check_network_available = [](char *) { return int32(1); };
    f.cutscene_exists = [](const char *) { return false; };
    f.sound_preferences = [] { return static_cast<sound_preferences_fields *>(nullptr); };
    f.refresh_sound_channels = [] {};
    return f;
}

// Starts a script: the stand-in toolkit answers it from now on; the typed texts land in
// their edit fields during the first modal pass.
inline void use(std::deque<int16> hits, std::map<int16, std::string> typed = {}, bool confirm = true)
{
    // The reset comes first, clearing the dialogs, texts and snapshot size left by an earlier
    // script; after the assignments below it would wipe them.
    script = {};
    script.hits = std::move(hits);
    script.typed = std::move(typed);
    script.confirm = confirm;
    // The hooks stay installed after the test ends, as nothing here puts the former ones back.
    get_program_dialog_hooks() = services();
}

} // namespace fake_dialogs
