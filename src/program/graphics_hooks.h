// The graphics subsystem's registrations at the top of the program: what the panel
// bitmaps ask of the dialog toolkit and the game interface, and the text the screen's
// frame-rate overlay draws. Called by the program tables.
#pragma once

namespace vask {

// Start-up, with the other tables (register_vask_tables).
void register_graphics_hooks();

} // namespace vask
