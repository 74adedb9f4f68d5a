// How the simulation's stored definitions are made: 'mons', 'obje', 'unit', 'arti',
// 'proj', 'prgr' and 'form' records filled in this machine's order and converted with the
// simulation's own byte-swap definitions.
#pragma once

#include "simulation/formations.h"
#include "simulation/monster_definitions.h"
#include "simulation/objects.h"
#include "simulation/projectiles.h"
#include "simulation/unit_definitions.h"

#include <cstdint>
#include <vector>

namespace sample_data {

std::vector<uint8_t> monster_definition_tag_bytes(const vask::monster_definition &d);
std::vector<uint8_t> object_definition_tag_bytes(const vask::object_definition &d);
std::vector<uint8_t> unit_definition_tag_bytes(const vask::unit_definition &d);
std::vector<uint8_t> formation_definition_tag_bytes(const vask::formation_definition &d);
std::vector<uint8_t> artifact_definition_tag_bytes(const vask::artifact_definition &d);
std::vector<uint8_t> projectile_definition_tag_bytes(const vask::projectile_definition &d);
std::vector<uint8_t> projectile_group_definition_tag_bytes(const vask::projectile_group_definition &d);

// Records with every tag, sequence and run-time index empty (NONE), as a definition
// that names nothing starts.
vask::monster_definition empty_monster_definition();
vask::projectile_definition empty_projectile_definition();
vask::projectile_group_definition empty_projectile_group_definition();

} // namespace sample_data
