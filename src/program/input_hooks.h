// The input subsystem's registrations at the top of the program: what the key help
// needs of the renderer, the drawing and the interface fonts. Called by the program
// tables.
#pragma once

namespace vask {

// Start-up, with the other tables (register_vask_tables), before install_key_help runs.
void register_input_hooks();

} // namespace vask
