// How the graphics subsystem's stored bytes are made: bitmaps, collections, fonts,
// collection references and BMP pictures for the sample data builder, its tests,
// benchmarks and fuzz seeds.
#include "sample_data/encoders/graphics.h"

#include "cseries/byte_swapping.h"
#include "sample_data/encoders/cseries.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sample_data {

using namespace vask;

namespace {

// Pads with zeros to the next multiple of four, counted from the start of the vector: 5 bytes
// become 8, while 8 stay as they are.
void align4(std::vector<uint8> &out)
{
    while (out.size() % 4)
        out.push_back(0);
}

void append_u16(std::vector<uint8> &out, uint16 v)
{
    uint8 bytes[2];
    write_big_endian<uint16>(bytes, v);
    out.insert(out.end(), bytes, bytes + 2);
}

// 8- and 16-bit pixels are stored big-endian; 32-bit pixels are never converted by
// the readers, so they are stored as this machine holds them.
void append_pixel(std::vector<uint8> &out, uint32 v, int bytes)
{
    if (bytes == 4) {
        const uint8 *p = reinterpret_cast<const uint8 *>(&v);
        out.insert(out.end(), p, p + 4);
        return;
    }
    // Highest byte first: the 16-bit value 0x1234 is stored as 12 34, and an 8-bit pixel keeps
    // just the low byte of its value.
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8(v >> (8 * i)));
}

// Little-endian fields of the BMP format.
void put_le16(std::vector<uint8> &out, uint32 v)
{
    out.push_back(uint8(v));
    out.push_back(uint8(v >> 8));
}

void put_le32(std::vector<uint8> &out, uint32 v)
{
    put_le16(out, v & 0xFFFF);
    put_le16(out, v >> 16);
}

} // namespace

// Stores the converted header, then the rows in order, each either plain or as spans. pixel_format
// indexes the size table unchecked, so it must be a valid format, and pixels must hold width x
// height values.
std::vector<uint8> bitmap_bytes(const built_bitmap &b)
{
    const int16 bytes = bitmap_pixel_format_bytes[b.pixel_format];
    bitmap_data header{};
    header.width = b.width;
    header.height = b.height;
    // Describes the unpacked row even when the rows are run-length encoded. It is an int16, so a
    // row of 4-byte pixels fits up to a width of 8191.
    header.bytes_per_row = int16(b.width * bytes);
    header.flags = b.flags;
    header.bit_depth = int16(8 * bytes);
    header.pixel_shift = int16(bytes == 4 ? 2 : bytes == 2 ? 1 : 0);
    header.pixel_format = b.pixel_format;
    uint8 stored[bitmap_stored_header_size];
    std::memcpy(stored, &header, sizeof stored);
    byte_swap_records("builder", stored, bitmap_stored_header_size, 1, bitmap_data_definition);
    // The row table (or the single row word) is run time: stored as zeros.
    std::vector<uint8> out(size_t(bitmap_header_size(b.height, b.flags)), 0);
    std::memcpy(out.data(), stored, 48);
    for (int32 y = 0; y < b.height; ++y) {
        const uint32 *row = b.pixels.data() + size_t(y) * size_t(b.width);
        if (!(b.flags & _bitmap_run_length_encoded)) {
            for (int32 x = 0; x < b.width; ++x)
                append_pixel(out, row[x], bytes);
            continue;
        }
        // Collects the runs of non-zero pixels as start and exclusive end. The row 0 5 5 0 7 gives
        // the spans 1-3 and 4-5.
        std::vector<std::pair<int16, int16>> spans;
        for (int32 x = 0; x < b.width;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            int32 end = x;
            while (end < b.width && row[end])
                ++end;
            spans.push_back({int16(x), int16(end)});
            x = end;
        }
        const size_t row_start = out.size();
        int32 count = 0;
        for (auto &s : spans)
            count += s.second - s.first;
        // An encoded row is its span count, its pixel count, the span pairs and then just the
        // non-zero pixels. The row above is stored as the words 2, 3, 1, 3, 4, 5 and the pixels 5
        // 5 7; a row of zeros is two zero words.
        append_u16(out, uint16(spans.size()));
        append_u16(out, uint16(count));
        for (auto &s : spans) {
            append_u16(out, uint16(s.first));
            append_u16(out, uint16(s.second));
        }
        for (auto &s : spans)
            for (int32 x = s.first; x < s.second; ++x)
                append_pixel(out, row[x], bytes);
        // Parity is measured from the row's own start. The words before the pixels are always even
        // in length, so this acts when an odd number of 8-bit pixels is kept: 12 + 3 bytes become
        // 16.
        if ((b.flags & _bitmap_padded_rows) && ((out.size() - row_start) & 1))
            out.push_back(0);
    }
    return out;
}

// Lays out the sections one after another in data, noting each in the definition, which is put in
// front at the end. Bitmap and sequence entries come before the things they point at, so their
// room is reserved first and filled in once the offsets are known.
std::vector<uint8> collection_tag_bytes(const built_collection &c)
{
    std::vector<uint8> data;
    collection_definition definition{};
    definition.flags = c.flags;
    // Takes the current end of data as the section's offset, so it must be called just before that
    // section's bytes are appended. Offsets count from the start of data, not of the tag.
    auto section = [&](int slot, int32 count, int32 size = 0) {
        align4(data);
        definition.sections[slot].count = count;
        definition.sections[slot].offset = int32(data.size());
        definition.sections[slot].size = size;
    };

    color_table colors{};
    colors.color_count = int32(c.colors.size());
    for (size_t i = 0; i < c.colors.size() && i < 256; ++i)
        colors.colors[i] = c.colors[i];
    section(_section_color_table, 1);
    append_record(data, colors, color_table_definition);

    section(_section_color_ranges, int32(c.ranges.size()));
    for (const color_range &r : c.ranges)
        append_record(data, r, color_range_byte_swap);

    // Bitmap entries, then the two optional sections, in front of the pixels.
    section(_section_bitmaps, int32(c.bitmaps.size()));
    // Kept as an index, not a pointer, because data may move each time it grows.
    const size_t entries_at = data.size();
    data.resize(data.size() + c.bitmaps.size() * sizeof(bitmap_entry));
    // An absent optional section keeps the zero count, offset and size of the cleared definition.
    if (!c.first_optional.empty()) {
        section(_section_first_optional, 1, int32(c.first_optional.size()));
        data.insert(data.end(), c.first_optional.begin(), c.first_optional.end());
    }
    if (!c.remap.empty()) {
        section(_section_remap, 1, int32(c.remap.size()));
        data.insert(data.end(), c.remap.begin(), c.remap.end());
    }

    section(_section_frames, int32(c.frames.size()));
    for (const built_frame &f : c.frames) {
        collection_frame frame{};
        frame.frame_flags = f.flags;
        frame.key_point = f.key_point;
        frame.second_point = f.second_point;
        frame.bitmap_index = f.bitmap_index;
        append_record(data, frame, collection_frame_byte_swap);
    }

    section(_section_sequences, int32(c.sequences.size()));
    const size_t sequences_at = data.size();
    data.resize(data.size() + c.sequences.size() * sizeof(sequence_entry));
    // The larger count wins, and records beyond the shadows are zero-filled below: an
    // auxiliary_count of 4 with one shadow gives one real record and three empty ones.
    const int32 auxiliary = std::max(c.auxiliary_count, int32(c.shadows.size()));
    section(_section_auxiliary, auxiliary);
    for (const built_shadow &shadow : c.shadows) {
        uint8 record[collection_auxiliary_record_size] = {};
        // Fields are placed at their stored offsets but in this machine's order;
        // append_stored_bytes then swaps the record as a whole.
        std::memcpy(record, &shadow.flags, 4);
        std::memcpy(record + 4, &shadow.x, 4);
        std::memcpy(record + 8, &shadow.y, 4);
        std::memcpy(record + 12, &shadow.bitmap, 2);
        append_stored_bytes(data, record, collection_auxiliary_record_size, collection_auxiliary_byte_swap);
    }
    data.resize(data.size() + size_t(auxiliary - int32(c.shadows.size())) * collection_auxiliary_record_size);

    for (size_t s = 0; s < c.sequences.size(); ++s) {
        const built_sequence &b = c.sequences[s];
        align4(data);
        sequence_entry entry{};
        // Copies one byte less than the field, so a long name is cut and the cleared last byte
        // still ends it.
        std::strncpy(entry.name, b.name.c_str(), sizeof entry.name - 1);
        entry.offset = uint32(data.size());
        byte_swap_records("builder", &entry, int32(sizeof entry), 1, sequence_entry_byte_swap);
        // Fills the reserved entry, already swapped, through a fresh data.data(), as earlier
        // appends may have moved the buffer.
        std::memcpy(data.data() + sequences_at + s * sizeof entry, &entry, sizeof entry);

        sequence_data head{};
        head.sequence_flags = b.flags;
        head.scale = b.scale;
        head.view_count = b.view_count;
        head.frames_per_view = b.frames_per_view;
        head.ticks_per_frame = b.ticks_per_frame;
        head.key_frame = b.key_frame;
        head.loop_frame = b.loop_frame;
        for (int i = 0; i < 3; ++i) {
            head.sound_indices[i] = NONE;
            head.sound_tags[i] = b.sounds[i];
            // The three values hold the extents (16.16); their words at +52 are made at load.
            head.sound_values[i] = int32(uint32(uint16(b.extents[i])) << 16);
        }
        // Marks the stored head so that two of its words can be overwritten below. This has to
        // follow append_record, because they are written big-endian by hand and must not be
        // swapped again.
        const size_t head_at = data.size();
        append_record(data, head, sequence_data_byte_swap);
        // The transfer mode and period, big-endian words at +58 and +60.
        data[head_at + 58] = uint8(uint16(b.transfer_mode) >> 8), data[head_at + 59] = uint8(b.transfer_mode);
        data[head_at + 60] = uint8(uint16(b.transfer_period) >> 8), data[head_at + 61] = uint8(b.transfer_period);
        // Each frame is a zeroed block of its own followed by one big-endian word per view. The
        // words come from frames at f x view_count + v, so with two views frame 1 starts at
        // element 2; the list must hold frames_per_view x view_count elements.
        for (int16 f = 0; f < b.frames_per_view; ++f) {
            data.insert(data.end(), size_t(sequence_frame_entry_own_size), 0);
            for (int16 v = 0; v < b.view_count; ++v)
                append_u16(data, uint16(b.frames[size_t(f) * size_t(b.view_count) + size_t(v)]));
        }
    }

    for (size_t i = 0; i < c.bitmaps.size(); ++i) {
        align4(data);
        const std::vector<uint8> bytes = bitmap_bytes(c.bitmaps[i]);
        bitmap_entry entry{};
        std::strncpy(entry.name, c.bitmaps[i].name.c_str(), sizeof entry.name - 1);
        entry.offset = uint32(data.size());
        // The size is that of the bitmap alone; padding added before the next one is not counted.
        entry.size = uint32(bytes.size());
        entry.width = c.bitmaps[i].width;
        entry.height = c.bitmaps[i].height;
        entry.slot = -1;
        byte_swap_records("builder", &entry, int32(sizeof entry), 1, bitmap_entry_byte_swap);
        std::memcpy(data.data() + entries_at + i * sizeof entry, &entry, sizeof entry);
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    align4(data);

    // The data follows the definition directly, so a section lies in the tag at data_offset plus
    // its own offset.
    definition.data_offset = int32(sizeof(collection_definition));
    definition.data_size = int32(data.size());
    std::vector<uint8> out;
    append_record(out, definition, collection_definition_byte_swap);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Glyph records vary in length, each a character header followed by its coverage bytes. They are
// gathered first because the definition in front needs their total size.
std::vector<uint8> font_tag_bytes(const built_font &f)
{
    std::vector<uint8> characters;
    for (const built_glyph &g : f.glyphs) {
        font_character c{g.code, g.advance, g.width, g.height, g.x_offset, g.y_offset, {0, 0, 0, 0}};
        append_record(characters, c, font_character_byte_swap);
        characters.insert(characters.end(), g.coverage.begin(), g.coverage.end());
        // Keeps each character header at an even offset: a 3 x 5 glyph has 15 coverage bytes and
        // takes 16. The filler counts in characters_size.
        if (g.coverage.size() & 1)
            characters.push_back(0xFF);
    }
    font_definition definition{};
    definition.ascent = f.ascent;
    definition.descent = f.descent;
    definition.leading = f.leading;
    definition.character_count = int32(f.glyphs.size());
    definition.characters_offset = int32(sizeof(font_definition));
    definition.characters_size = int32(characters.size());
    for (int v = 0; v < font_variant_count; ++v)
        definition.variant_tags[v] = f.variants[v];
    std::vector<uint8> out;
    append_record(out, definition, font_definition_byte_swap);
    out.insert(out.end(), characters.begin(), characters.end());
    return out;
}

std::vector<uint8> collection_reference_tag_bytes(const collection_reference &r)
{
    std::vector<uint8> out;
    append_record(out, r, collection_reference_byte_swap);
    return out;
}

rgb_color color_of(uint16 red, uint16 green, uint16 blue, uint16 flags)
{
    return rgb_color{red, green, blue, flags};
}

// Reads four bytes per pixel, so the bitmap must be 32-bit; the top byte of each pixel is dropped.
std::vector<uint8> bmp_file_bytes(const bitmap_data *bitmap)
{
    // BMP rows are rounded up to four bytes: a width of 5 needs 15 bytes and takes 16.
    const uint32 row_bytes = (uint32(bitmap->width) * 3 + 3) & ~3u;
    const uint32 pixel_bytes = row_bytes * uint32(bitmap->height);
    std::vector<uint8> out;
    out.reserve(54 + pixel_bytes);
    out.push_back('B');
    out.push_back('M');
    // The pixels start at 54, after a 14-byte file header and the 40-byte info header.
    put_le32(out, 54 + pixel_bytes);   // file size
    put_le32(out, 0);                  // reserved
    put_le32(out, 54);                 // offset of the pixels
    put_le32(out, 40);                 // info header size
    put_le32(out, uint32(bitmap->width));
    put_le32(out, uint32(bitmap->height));
    put_le16(out, 1);                  // planes
    put_le16(out, 24);                 // bits per pixel
    put_le32(out, 0);                  // no compression
    put_le32(out, pixel_bytes);
    // The field is in pixels per metre: 72 / 0.0254 is about 2835.
    put_le32(out, 2835);               // 72 dots per inch
    put_le32(out, 2835);
    put_le32(out, 0);                  // colours used
    put_le32(out, 0);                  // important colours
    // A positive height in the header means the bottom row is stored first, hence the downward
    // walk.
    for (int32 y = bitmap->height - 1; y >= 0; --y) {
        const uint8 *row = bitmap_pixel_address(bitmap, 0, int16(y));
        for (int32 x = 0; x < bitmap->width; ++x) {
            const uint32 pixel = read_unaligned<uint32>(row + 4 * x);
            out.push_back(uint8(pixel));         // blue
            out.push_back(uint8(pixel >> 8));    // green
            out.push_back(uint8(pixel >> 16));   // red
        }
        for (uint32 pad = uint32(bitmap->width) * 3; pad < row_bytes; ++pad)
            out.push_back(0);
    }
    return out;
}

} // namespace sample_data
