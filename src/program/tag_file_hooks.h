// The tag database's registrations at the top of the program: what the preload
// lists ask of the owners of the groups they read ahead. Called by the program tables.
#pragma once

namespace vask {

// Start-up, with the other tables (register_vask_tables), before the steps run.
void register_tag_file_hooks();

} // namespace vask
