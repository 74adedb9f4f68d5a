// Text, sprites and tables: draw_text of a 1000-character paragraph in glyphs per
// second (a sample data font); draw_bitmap of a run-length 64 x 64 sprite (opaque and
// half translucent) and of a plain 256 x 256 bitmap into 16- and 32-bit destinations
// in pixels per second, each beside memcpy of the same destination bytes; and
// building a collection's shading tables (the set of five and the lit set) at both
// depths.
#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/machine.h"
#include "graphics/bitmap_blits.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "render/shading_tables.h"
#include "sample_data/encoders/graphics.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace vask;

namespace {

// Measures sprite drawing, text drawing and shading-table building. Sprites are generated in
// memory, encoded to stored bytes and prepared for drawing, so those cases need no sample data;
// the text and table cases call start_sample_data, which loads it once and remembers the outcome.
// Wrappers fix the size, format and translucency for shared routines, and the memcpy cases count
// the same pixels and bytes as the sprites they stand beside.
struct bitmap_deleter {
    void operator()(bitmap_data *b) const { free_memory(b); }
};
using bitmap_pointer = std::unique_ptr<bitmap_data, bitmap_deleter>;

// A prepared bitmap over stored bytes built by the sample data builder.
struct stored_bitmap {
    // Holds the pixels that header->base points into, so it must live as long as the header and
    // must not be resized. Returning the struct by move keeps the vector's buffer, and the
    // pointers with it.
    std::vector<uint8> bytes;
    bitmap_pointer header;
};

// Builds the pixels, encodes them to stored bytes, then turns those bytes into a drawable bitmap:
// copy the header, swap its byte order, locate the pixels, swap them, and prepare the row
// addresses. The steps depend on one another in this order.
stored_bitmap make_source(int16 size, bool run_length)
{
    sample_data::built_bitmap b;
    b.name = "source";
    b.width = b.height = size;
    b.flags = run_length ? _bitmap_run_length_encoded : 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // A round sprite: transparent outside a disc, as units are.
            const int dx = x - size / 2, dy = y - size / 2;
            // At size 64 the limit is 1024, a radius of 32. The corner pixel has dx and dy of -32,
            // giving 2048, and falls outside. A plain bitmap has no outside.
            const bool inside = !run_length || dx * dx + dy * dy < size * size / 4;
            // Picture pixels take the values 1 to 255, leaving 0 for the transparent ones: x 10
            // and y 20 give 330, then 75, then 76.
            b.pixels.push_back(inside ? uint32(1 + (x * 7 + y * 13) % 255) : 0);
        }
    stored_bitmap s;
    s.bytes = sample_data::bitmap_bytes(b);
    // One block holds the header and, right behind it, a pointer for each row. The deleter frees
    // both together.
    s.header.reset(static_cast<bitmap_data *>(allocate_memory(sizeof(bitmap_data) + sizeof(uint8 *) * size)));
    // Clears the structure before the shorter stored header is laid over it, so that the fields it
    // does not supply start at zero. The row pointers behind it are left for prepare_bitmap.
    std::memset(s.header.get(), 0, sizeof(bitmap_data));
    std::memcpy(s.header.get(), s.bytes.data(), bitmap_stored_header_size);
    // Must come before flags is read for the header size below, as the copied fields are still in
    // stored byte order.
    byte_swap_bitmap_header(s.header.get());
    const int32 header = bitmap_header_size(size, s.header->flags);
    s.header->base = s.bytes.data() + header;
    // What remains after the header is the pixel data, and its size is needed by prepare_bitmap.
    s.header->data_size = uint32(s.bytes.size()) - uint32(header);
    byte_swap_bitmap_pixels(s.header.get());
    // Adding 1 to the header pointer gives the address just past the structure, where the row
    // pointers have their space.
    prepare_bitmap(s.header.get(), s.header->base, s.header->data_size, reinterpret_cast<uint8 **>(s.header.get() + 1));
    return s;
}

void draw_sprite(benchmark::State &state, int16 size, bool run_length, int16 format, uint16 translucency = 0)
{
    const stored_bitmap source = make_source(size, run_length);
    bitmap_pointer destination(new_bitmap(640, 480, int16(640 * bitmap_pixel_format_bytes[format]), format, 0));
    std::vector<uint32> shades32(256);
    std::vector<uint16> shades16(256);
    // The 32-bit entries repeat the index in three bytes, so 255 becomes 0xFFFFFF. The 16-bit
    // products are cut to 16 bits: index 63 gives 66591, stored as 1055.
    for (int i = 0; i < 256; ++i)
        shades32[size_t(i)] = uint32(i * 0x010101), shades16[size_t(i)] = uint16(i * 0x0421);
    // The entries must be as wide as the destination's pixels, so the format picks the table.
    const void *table = format == _pixel_format_8888 ? static_cast<const void *>(shades32.data()) : shades16.data();
    std::vector<uint8> blend(transparency_table_size);
    build_transparency_table(_transparency_plain_blend, blend.data());
    for (auto _ : state) {
        draw_bitmap(destination.get(), point2d{100, 100}, source.header.get(), nullptr, table, translucency,
                    blend.data());
        benchmark::ClobberMemory();
    }
    // Counts the full square, 4096 pixels at size 64, including a sprite's transparent corners.
    // copy_rows counts likewise, which keeps the rates comparable.
    state.SetItemsProcessed(state.iterations() * int64(size) * size);
    state.SetBytesProcessed(state.iterations() * int64(size) * size * bitmap_pixel_format_bytes[format]);
}

// memcpy of the destination bytes the same picture covers, row by row.
void copy_rows(benchmark::State &state, int16 size, int bytes_per_pixel)
{
    // A row of 64 pixels at two bytes each is 128 bytes, while rows lie 1280 bytes apart as in the
    // 640-pixel bitmap.
    const size_t row = size_t(size) * size_t(bytes_per_pixel), stride = 640 * size_t(bytes_per_pixel);
    std::vector<uint8> from(stride * 480, 0x5A), to(stride * 480);
    for (auto _ : state) {
        // Writes from row 100 and column 100, where draw_sprite puts its picture. Even at size 256
        // the last row is 355, inside the 480 allocated.
        for (int y = 0; y < size; ++y)
            std::memcpy(to.data() + size_t(100 + y) * stride + 100 * size_t(bytes_per_pixel),
                        from.data() + size_t(y) * stride, row);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64(size) * size);
    state.SetBytesProcessed(state.iterations() * int64(row) * size);
}

void BM_draw_bitmap_run_length_64_into_16(benchmark::State &s) { draw_sprite(s, 64, true, _pixel_format_565); }
void BM_draw_bitmap_run_length_64_into_32(benchmark::State &s) { draw_sprite(s, 64, true, _pixel_format_8888); }
void BM_draw_bitmap_run_length_64_half_translucent_into_16(benchmark::State &s)
{
    // 32768 is half of the 16-bit range of translucency, so the sprite is blended with what is
    // already in the destination.
    draw_sprite(s, 64, true, _pixel_format_565, 32768);
}
void BM_draw_bitmap_run_length_64_half_translucent_into_32(benchmark::State &s)
{
    draw_sprite(s, 64, true, _pixel_format_8888, 32768);
}
void BM_memcpy_64_rows_16(benchmark::State &s) { copy_rows(s, 64, 2); }
void BM_memcpy_64_rows_32(benchmark::State &s) { copy_rows(s, 64, 4); }
void BM_draw_bitmap_plain_256_into_16(benchmark::State &s) { draw_sprite(s, 256, false, _pixel_format_565); }
void BM_draw_bitmap_plain_256_into_32(benchmark::State &s) { draw_sprite(s, 256, false, _pixel_format_8888); }
void BM_memcpy_256_rows_16(benchmark::State &s) { copy_rows(s, 256, 2); }
void BM_memcpy_256_rows_32(benchmark::State &s) { copy_rows(s, 256, 4); }

// Benchmarks run in the order they are registered by default, so draws and copies of the same size
// and depth are interleaved for reading side by side.
BENCHMARK(BM_draw_bitmap_run_length_64_into_16);
BENCHMARK(BM_memcpy_64_rows_16);
BENCHMARK(BM_draw_bitmap_run_length_64_into_32);
BENCHMARK(BM_memcpy_64_rows_32);
BENCHMARK(BM_draw_bitmap_run_length_64_half_translucent_into_16);
BENCHMARK(BM_draw_bitmap_run_length_64_half_translucent_into_32);
BENCHMARK(BM_draw_bitmap_plain_256_into_16);
BENCHMARK(BM_memcpy_256_rows_16);
BENCHMARK(BM_draw_bitmap_plain_256_into_32);
BENCHMARK(BM_memcpy_256_rows_32);

// The sample data: its fonts and collections, in a scratch per-user folder.
bool start_sample_data()
{
    static bool started = false, ready = false;
    // Text and table cases both come through here, and this return keeps a second call from making
    // another scratch folder or loading the tags again.
    if (started)
        return ready;
    started = true;
    initialize_error_handling("bench");
    char pattern[] = "/tmp/vask_bench_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0)
        return false;
    set_file_data_root(VASK_TEST_DATA_DIR);
    register_shading_table_builders();
    initialize_shapes();
    initialize_string_definitions();
    initialize_fonts();
    initialize_tag_files();
    create_tag_folders();
    // The tags are loaded after the subsystems are initialized and before their per-map setup
    // below. The result of the load becomes the answer for later calls too.
    ready = load_tag_files(nullptr, 0, NONE);
    initialize_string_definitions_for_new_map();
    initialize_shapes_for_new_map();
    initialize_fonts_for_new_map();
    return ready;
}

void BM_draw_text_paragraph(benchmark::State &state)
{
    if (!start_sample_data()) {
        state.SkipWithError("no sample data");
        return;
    }
    const int16 font = get_font_index(four_cc("gen0"));
    std::string paragraph;
    const char *words[] = {"the ", "squads ", "cross ", "Duskmoren ", "at ", "night, ", "and ", "|bwar|p ", "begins. "};
    // Repeats the nine words until there are at least 1000 characters; the resize then cuts to
    // exactly 1000, possibly within a word.
    for (int i = 0; paragraph.size() < 1000; ++i)
        paragraph += words[i % 9];
    paragraph.resize(1000);
    int64 glyphs = 0;
    // Leaves out spaces, bars and the character after a bar, so "|bwar|p " counts as three glyphs,
    // w, a and r.
    for (size_t i = 0; i < paragraph.size(); ++i)
        glyphs += paragraph[i] != ' ' && paragraph[i] != '|' && !(i > 0 && paragraph[i - 1] == '|');
    bitmap_pointer destination(new_bitmap(640, 480, 1280, _pixel_format_565, 0));
    // Leaves a margin of ten pixels on each side of the 640 x 480 bitmap, with 470 as the lower
    // edge and 630 as the right one.
    screen_rectangle r{10, 10, 470, 630};
    const rgb_color white{65535, 65535, 65535, 0};
    for (auto _ : state) {
        draw_text(destination.get(), nullptr, &r, nullptr, font, _style_plain, &white, paragraph.c_str(), _text_wrap, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * glyphs);
}
BENCHMARK(BM_draw_text_paragraph);

// Builds either five single-shade tables or one lit set per iteration, overwriting the same buffer
// each time so that no allocation is timed.
void build_tables(benchmark::State &state, int16 depth, int16 format, bool lit)
{
    if (!start_sample_data()) {
        state.SkipWithError("no sample data");
        return;
    }
    const int16 collection = load_collection(four_cc("unit"));
    const color_table *colors = get_collection_color_table(collection);
    const int16 shades = depth == 32 ? 256 : 64;
    // A shade has 256 entries of depth / 8 bytes. The five tables at depth 32 take 5120 bytes, and
    // the lit set at depth 16 takes 2 * 256 * 64 = 32768.
    const size_t bytes = size_t(depth / 8) * 256 * size_t(lit ? shades : 5);
    std::vector<uint8> table(bytes);
    const rgb_color dark{0, 0, 8000, 0}, bright{65535, 60000, 40000, 0};
    for (auto _ : state) {
        if (lit) {
            build_lit_shading_table(depth, format, shades, colors, table.data(), 200, &dark, 40000, 100, &bright);
        } else {
            // Each pass fills its own slice of the buffer and raises one argument by 40, from 0 to
            // 160. At depth 32 the slice for k = 3 starts at byte 3072.
            for (int k = 0; k < 5; ++k)
                build_shading_table(depth, format, 1, colors, table.data() + size_t(k) * 256 * size_t(depth / 8), 0,
                                    k * 40, &dark, 64, &bright);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64(bytes));
}

void BM_set_of_five_16(benchmark::State &s) { build_tables(s, 16, _pixel_format_565, false); }
void BM_set_of_five_32(benchmark::State &s) { build_tables(s, 32, _pixel_format_8888, false); }
void BM_lit_set_16(benchmark::State &s) { build_tables(s, 16, _pixel_format_565, true); }
void BM_lit_set_32(benchmark::State &s) { build_tables(s, 32, _pixel_format_8888, true); }
BENCHMARK(BM_set_of_five_16);
BENCHMARK(BM_set_of_five_32);
BENCHMARK(BM_lit_set_16);
BENCHMARK(BM_lit_set_32);

} // namespace

// Supplies a main that runs the registered cases. The sample data is not loaded here but by the
// first case that asks for it, so a run limited to sprites goes without it.
BENCHMARK_MAIN();
