// The commands of a film the program wrote, read back from its tag file as stored
// (big-endian, without the game's own readers): what the display tests check the
// player's gestures against.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

namespace film_commands {

// A film command as stored: {u16 size, u8 type, i8 player, i32 time} and its payload.
struct film_command {
    int type = 0;
    std::vector<uint8_t> payload;
    int32_t time = 0;
};

inline uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline int32_t be32(const uint8_t *p) { return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); }

// Every command of a film tag (its 64-byte tag header first), in order; false when the
// blocks do not read whole.
inline bool read_film(const std::filesystem::path &path, std::vector<film_command> *commands)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr size_t tag_header = 64, recording_header = 2600;
    if (file.size() < tag_header + recording_header)
        return false;
    const uint8_t *data = file.data() + tag_header;
    const size_t size = file.size() - tag_header;
    size_t at = uint32_t(be32(data + 4));
    while (at + 8 <= size) {
        const uint32_t flags = uint32_t(be32(data + at));
        const size_t bytes = be16(data + at + 4);
        at += 8;
        if (at + bytes > size)
            return false;
        for (size_t c = at; c < at + bytes;) {
            const size_t command_size = be16(data + c);
            if (command_size < 8 || c + command_size > at + bytes)
                return false;
            commands->push_back(
                {data[c + 2], std::vector<uint8_t>(data + c + 8, data + c + command_size), be32(data + c + 4)});
            c += command_size;
        }
        at += bytes;
        if (flags & 1)
            break;
    }
    return true;
}

// A counted list of 16-bit values at the offset, the offset moved past it.
inline std::vector<uint16_t> counted(const std::vector<uint8_t> &p, size_t *at, size_t element = 2)
{
    std::vector<uint16_t> values;
    if (*at + 2 > p.size())
        return values;
    const size_t n = be16(&p[*at]);
    *at += 2;
    for (size_t i = 0; i < n && *at + element <= p.size(); ++i, *at += element)
        values.push_back(be16(&p[*at]));
    return values;
}

struct movement {
    uint16_t flags = 0, formation = 0;
    std::vector<uint16_t> units;
    std::vector<std::pair<int32_t, int32_t>> points;
};

inline movement read_movement(const film_command &c)
{
    movement m;
    const std::vector<uint8_t> &p = c.payload;
    if (p.size() < 8)
        return m;
    m.flags = be16(&p[0]);
    m.formation = be16(&p[2]);
    size_t at = 8;
    m.units = counted(p, &at);
    if (at + 2 <= p.size()) {
        const size_t n = be16(&p[at]);
        at += 2;
        for (size_t i = 0; i < n && at + 8 <= p.size(); ++i, at += 8)
            m.points.push_back({be32(&p[at]), be32(&p[at + 4])});
    }
    return m;
}

// An attack on a place (type 5): {u16 flags, u16, i32 x, y, z}, then the attackers.
struct place_attack {
    int32_t x = 0, y = 0;
    std::vector<uint16_t> units;
};

inline place_attack read_place_attack(const film_command &c)
{
    place_attack a;
    const std::vector<uint8_t> &p = c.payload;
    if (p.size() < 18)
        return a;
    a.x = be32(&p[4]);
    a.y = be32(&p[8]);
    size_t at = 16;
    a.units = counted(p, &at);
    return a;
}

inline std::set<uint16_t> as_set(const std::vector<uint16_t> &v) { return std::set<uint16_t>(v.begin(), v.end()); }

} // namespace film_commands
