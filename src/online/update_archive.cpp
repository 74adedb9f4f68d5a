// The downloaded patch's unpacking, under a size cap, and its signature check.
// Called by the update client before anything it downloaded enters a folder.
#include "online/update_archive.h"

#include "cseries/byte_swapping.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <unistd.h>

#include <cstring>

namespace vask {

namespace {

constexpr int32 piece_size = 16384;
// The bytes of the gzip extra field that are kept. zlib stores no more than extra_max of them, so
// a signature subfield has to lie whole within the first 1024.
constexpr uInt extra_field_room = 1024;

// Indexed by patch_verdict, so the order here must follow the enum. A verdict added there without
// its text here leaves a null entry, not a compile error.
const char *const verdict_texts[number_of_patch_verdicts] = {
    "accepted",
    "not a whole gzip stream",
    "bytes follow the gzip stream",
    "it unpacks to more than the update-inflation-limit setting allows",
    "it carries no signature",
    "it is signed as another patch than the one asked for",
    "no update-key setting gives the key to check it with",
    "its signature does not match the update-key setting",
    "the tag files do not accept it as that patch",
    "its file or folder name is not a plain name",
    "it could not be written into the plugins folder",
};

// The signature's subfield among the extra field's subfields {id1, id2, u16 length
// little-endian, data}.
void find_signature(const uint8 *extra, uInt length, patch_signature *signature)
{
    uInt at = 0;
    while (at + 4 <= length) {
        const uInt size = uInt(extra[at + 2] | extra[at + 3] << 8);
        // A subfield that claims more than is left ends the search. The signature's own takes 72
        // bytes: 4 of id and length, 4 of patch number, 64 of signature.
        if (at + 4 + size > length)
            return;
        // The size must match as well as the id, since the copy below reads a fixed 64 bytes. Any
        // other subfield is stepped over.
        if (extra[at] == patch_signature_id[0] && extra[at + 1] == patch_signature_id[1] &&
            size == uInt(patch_signature_size)) {
            signature->present = true;
            signature->patch_number = read_big_endian<uint32>(extra + at + 4);
            std::memcpy(signature->signature, extra + at + 8, 64);
            return;
        }
        at += 4 + size;
    }
}

bool write_all(int out, const uint8 *bytes, size_t count)
{
    // write may take only part of the bytes, so the rest is offered again. A result of 0 counts as
    // a failure, which keeps the loop from spinning.
    while (count > 0) {
        const ssize_t n = write(out, bytes, count);
        if (n <= 0)
            return false;
        bytes += n;
        count -= size_t(n);
    }
    return true;
}

// Where the compressed bytes come from: a descriptor, or bytes in memory.
struct archive_source {
    // A descriptor of 0 or more selects reading from it; a negative one selects the bytes in
    // memory.
    int in;
    const uint8 *bytes;
    size_t size;
    size_t taken;
    uint8 piece[piece_size];

    // The next piece; 0 at the end, -1 on an error.
    ssize_t next(const uint8 **out)
    {
        if (in >= 0) {
            const ssize_t n = read(in, piece, sizeof piece);
            *out = piece;
            return n;
        }
        // 40000 bytes in memory come out as pieces of 16384, 16384 and 7232, and then 0 for the
        // end.
        const size_t n = size - taken < size_t(piece_size) ? size - taken : size_t(piece_size);
        *out = bytes + taken;
        taken += n;
        return ssize_t(n);
    }
};

int16 unpack(archive_source *source, int out, uint32 limit, patch_signature *signature, uint8 *digest,
             uint64 *unpacked)
{
    *signature = patch_signature{};
    *unpacked = 0;
    z_stream stream = {};
    // Adding 16 to the window bits makes zlib take a gzip wrapper only, so a zlib or raw deflate
    // stream fails in inflate.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return _patch_unreadable;
    uint8 extra[extra_field_room];
    gz_header header = {};
    header.extra = extra;
    header.extra_max = sizeof extra;
    // Must come after inflateInit2 and before the first inflate, because zlib fills the header
    // while it reads the start of the stream.
    inflateGetHeader(&stream, &header);
    EVP_MD_CTX *hash = EVP_MD_CTX_new();
    const bool hashing = hash && EVP_DigestInit_ex(hash, EVP_sha512(), nullptr) == 1;
    uint8 output[piece_size];
    // The verdict for each way out of the loop that sets no other: a read error, or data that
    // inflate refuses.
    int16 verdict = _patch_unreadable;
    bool ended = false;
    for (;;) {
        const uint8 *input = nullptr;
        const ssize_t n = source->next(&input);
        if (n < 0)
            break;
        // Input that ends before the stream's own end mark was seen is a download cut short.
        if (n == 0) {
            verdict = ended ? int16(_patch_accepted) : int16(_patch_unreadable);
            break;
        }
        if (ended) {
            verdict = _patch_trailing_bytes;
            break;
        }
        stream.next_in = const_cast<Bytef *>(input);
        stream.avail_in = uInt(n);
        bool failed = false;
        // Inflate until this piece is used up and no output is pending.
        do {
            stream.next_out = output;
            stream.avail_out = sizeof output;
            const int result = inflate(&stream, Z_NO_FLUSH);
            const size_t produced = sizeof output - stream.avail_out;
            // No progress was possible, which is no error: it happens when the last pass filled
            // the output exactly and used up the input. The next piece carries on.
            if (result == Z_BUF_ERROR)
                break;
            if (result != Z_OK && result != Z_STREAM_END) {
                failed = true;
                break;
            }
            // Tested before the write, so `out` never gets more than the limit. With a limit of
            // 20000 the first 16384 bytes are written, and a second full buffer, making 32768, is
            // refused whole.
            if (*unpacked + produced > limit) {
                verdict = _patch_too_large;
                failed = true;
                break;
            }
            *unpacked += produced;
            if (hashing && produced > 0)
                EVP_DigestUpdate(hash, output, produced);
            if (out >= 0 && produced > 0 && !write_all(out, output, produced)) {
                verdict = _patch_not_installed;
                failed = true;
                break;
            }
            ended = result == Z_STREAM_END;
        } while (!ended && (stream.avail_in > 0 || stream.avail_out == 0));
        if (failed)
            break;
        // Whatever follows the stream's end inside this piece is a second stream or
        // stray bytes: the archive is refused either way.
        if (ended && stream.avail_in > 0) {
            verdict = _patch_trailing_bytes;
            break;
        }
    }
    // extra_len is the length the header states, even when zlib kept less, so it is cut to
    // extra_max: 3000 stated bytes are searched as 1024.
    if (header.done == 1 && header.extra_len > 0)
        find_signature(extra, header.extra_len < header.extra_max ? header.extra_len : header.extra_max, signature);
    unsigned int digest_size = 0;
    if (!hashing || EVP_DigestFinal_ex(hash, digest, &digest_size) != 1)
        std::memset(digest, 0, patch_digest_size);
    EVP_MD_CTX_free(hash);
    inflateEnd(&stream);
    return verdict;
}

} // namespace

const char *patch_verdict_text(int16 verdict)
{
    return verdict >= 0 && verdict < number_of_patch_verdicts ? verdict_texts[verdict] : "";
}

int16 unpack_patch_archive(int in, int out, uint32 limit, patch_signature *signature, uint8 *digest,
                           uint64 *unpacked)
{
    archive_source source{in, nullptr, 0, 0, {}};
    return unpack(&source, out, limit, signature, digest, unpacked);
}

int16 unpack_patch_bytes(const uint8 *bytes, size_t size, int out, uint32 limit, patch_signature *signature,
                         uint8 *digest, uint64 *unpacked)
{
    // The -1 makes the source read from memory.
    archive_source source{-1, bytes, size, 0, {}};
    return unpack(&source, out, limit, signature, digest, unpacked);
}

// The number is compared before any cryptography, so a patch validly signed under another number
// gets its own verdict.
int16 check_patch_signature(const patch_signature *signature, uint32 wanted_number, const uint8 *digest,
                            const uint8 *key, bool has_key)
{
    if (!signature->present)
        return _patch_unsigned;
    if (signature->patch_number != wanted_number)
        return _patch_wrong_number;
    if (!has_key)
        return _patch_no_key;
    // 68 bytes: patch 5 gives 0, 0, 0, 5 and then the 64 bytes of SHA-512. With the number inside
    // the message, a signature cannot be moved to another patch.
    uint8 message[patch_signed_message_size];
    write_big_endian(message, signature->patch_number);
    std::memcpy(message + 4, digest, patch_digest_size);
    EVP_PKEY *public_key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key, 32);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // Ed25519 hashes internally, so no digest type is named and the message is verified in one
    // call. Only 1 means good; errors may be negative.
    const bool good = public_key && context &&
                      EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, public_key) == 1 &&
                      EVP_DigestVerify(context, signature->signature, 64, message, sizeof message) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(public_key);
    return good ? int16(_patch_accepted) : int16(_patch_bad_signature);
}

bool plain_file_name(const char *name)
{
    if (!name || !name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    // Without the cast, bytes above 127 would be negative where char is signed, and names in UTF-8
    // would be refused as control characters.
    for (const char *c = name; *c; ++c)
        if (*c == '/' || uint8(*c) < 32 || *c == 127)
            return false;
    return true;
}

} // namespace vask
