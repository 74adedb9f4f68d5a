// Cut-scenes: MPEG-1 films played full screen through the MPEG library with their
// own sound, between game states. While a film plays the game gives back its map,
// its memory pool and its audio device, and takes them again afterwards.
#pragma once

#include "cseries/cseries.h"
#include "cseries/files.h"

namespace vask {

constexpr int32 maximum_cutscene_name_length = 63;

// The film's file: "<data>/cutscenes/<name>", else "/cutscenes/<name>" on the
// CD-ROM. A name ending in ".smk" names the ".mpg" of the same name. False for a
// name that is empty, too long, or names a path ('/' or "..").
bool find_cutscene(const char *movie, char path[maximum_path_length + 1]);
bool cutscene_exists(const char *movie);
// Plays a film at a volume 0..256 (the game's master volume): true when one played.
bool play_cutscene(const char *movie, bool interruptible, int16 volume);
// The volume the last film was asked to play at (256 before any).
int16 last_cutscene_volume();
// The movie a level's mesh header names, interruptible; false when none.
bool play_scenario_movie(tag level, int16 volume);

} // namespace vask
