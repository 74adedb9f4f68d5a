// The writers of the sample data's content, one per kind; the builder's main runs
// them in the order of its table. Each adds its tags to the context and writes its
// other files itself; false, after printing why, stops the build.
#pragma once

#include "sample_data/builder.h"

namespace sample_data {

// "splash.bmp", "trailer.bmp" and "icon.bmp".
bool write_pictures(context &context);
// The progress dialog's loading texts, the read-me, the texts the two patches bring.
bool write_string_lists(context &context);
// The texts of films and of the input code; the film and saved-game fuzz seeds.
bool write_films_and_input(context &context);
// The interface fonts.
bool write_fonts(context &context);
// The interface and dialog art, a unit's collection and reference, the interface
// appearance and the localisation list.
bool write_interface_art(context &context);
// The game's dialogs' backgrounds and pictures, the first level's end and narration.
bool write_game_dialog_art(context &context);
// The test dialog with every standard control.
bool write_dialogs(context &context);
// The shell's menus and dialogs with their art and string lists.
bool write_menus(context &context);
// The control bar and the status bar at the three interface sizes, their art and
// the chat button's labels.
bool write_bars(context &context);
// The pregame trading dialog at the three interface sizes, its backgrounds and the
// points text.
bool write_trading(context &context);
// The game camera's physics constants.
bool write_camera(context &context);
// The sounds, ambient sounds, announcement list and texts, and the volume caption's texts.
bool write_sounds(context &context);
// "cutscenes/prologue.mpg", encoded by ffmpeg (left out without it).
bool write_cutscenes(context &context);
// The map-action block target's seeds of every unit behaviour, with and without
// damaged state records.
bool write_map_action_seeds(context &context);
// The fuzz seeds of the readers of a player's own files and of pasted text.
bool write_reader_seeds(context &context);
// The water media every level names, with its collection and reference.
bool write_water_media(context &context);
// The levels: the first campaign level, the second, the menu map, the benchmark battle.
bool write_the_ford(context &context);
bool write_the_valley_road(context &context);
bool write_dusk_valley(context &context);
bool write_four_hundred(context &context);
// The network level of eight on the same field.
bool write_the_river_banners(context &context);
// The tutorial level.
bool write_the_training_field(context &context);

// The world's furniture: textures, geometries, models, the windmill's animation,
// the wind.
bool write_world_furniture(context &context);
// The local effects: flames, smoke, ripples, splashes, rain, mist and their motions.
bool write_local_effects(context &context);
// The three unit kinds of both armies: collections, references, bodies, weapons,
// corpses, monster and unit definitions and their name lists.
bool write_units(context &context);
// The wildlife: red deer, chickens, peasants and hawks (class 5, each naming its
// behaviour), their collections, bodies, carcasses, monster and unit definitions.
bool write_wildlife(context &context);
// The keg and the quiver bowmen pick up: their collection, body and projectiles.
bool write_carried_items(context &context);
// The formations: the names the interface shows ('infn') and the map's starting
// record ('form' "info", the default layouts).
bool write_formations(context &context);
// The network game's texts: the transport's messages ('inns'), the network game's
// ('inmn'), why networking cannot be used ('innu') and the join dialog's OK ('inni').
bool write_network_texts(context &context);
// The network game's dialogs ('nesp', 'Inet', 'necg', 'gapd', 'ne#1', 'endi', 'nepd',
// 'chpl', 'jogf'), their backgrounds and the colour swatches of the set-up.
bool write_network_dialogs(context &context);
// The online service's texts, game type lists, dialogs and their backgrounds, and
// patch 4, the update its sample update server hands out.
bool write_online(context &context);
// The network level, sixteen team starts round a field.
bool write_the_crossroads(context &context);
// The cooperative network map, and the map that comes in a plug-in of its own.
bool write_the_watchtowers(context &context);
bool write_highland_pass(context &context);

// War magic: the firebrand, stormcaller, healer and hexer with their spells, the
// embers wand, the fire flasks, the effects of a body's states and of coming into
// play, the shrine and its banner.
bool write_war_magic(context &context);
// The training field's straw target: its collection, body, remains, monster and unit
// definitions and its name.
bool write_straw_targets(context &context);

} // namespace sample_data
