// The checks a downloaded patch passes before it is installed: the gzip stream is
// unpacked with a cap on its size, its header's extra field carries the patch's number
// and an Ed25519 signature of that number and the unpacked content, which libcrypto
// checks against the key of the "update-key" setting; the tag database must then
// accept the unpacked file as that patch. The update client calls them; the fuzz
// target and the tests call them on files of their own.
#pragma once

#include "cseries/cseries.h"

namespace vask {

// The extra field's subfield that carries the signature: its two identifying bytes,
// then {u32 patch number, 64 bytes of signature}.
constexpr uint8 patch_signature_id[2] = {'V', 'k'};
constexpr int32 patch_signature_size = 4 + 64;
constexpr int32 patch_digest_size = 64;
// The message signed: the patch number (big-endian), then SHA-512 of the content.
constexpr int32 patch_signed_message_size = 4 + patch_digest_size;

struct patch_signature {
    bool present;
    uint32 patch_number;
    uint8 signature[64];
};

enum patch_verdict : int16 {
    _patch_accepted = 0,
    _patch_unreadable,        // not a gzip stream, or cut short
    _patch_trailing_bytes,    // bytes after the stream's end
    _patch_too_large,         // unpacks past the limit
    _patch_unsigned,
    _patch_wrong_number,
    _patch_no_key,
    _patch_bad_signature,
    _patch_not_accepted,      // the tag database refuses it as that patch
    _patch_bad_name,
    _patch_not_installed,     // the file could not be written or moved
    number_of_patch_verdicts
};
const char *patch_verdict_text(int16 verdict);

// Unpacks the gzip stream read from `in` into `out` (either may be -1 to read from or
// write nothing), at most `limit` bytes; fills the signature found in its header and
// the SHA-512 of what it unpacked.
int16 unpack_patch_archive(int in, int out, uint32 limit, patch_signature *signature, uint8 *digest,
                           uint64 *unpacked);
// The same over bytes in memory (the fuzz target's).
int16 unpack_patch_bytes(const uint8 *bytes, size_t size, int out, uint32 limit, patch_signature *signature,
                         uint8 *digest, uint64 *unpacked);
// The signature's number is the one asked and libcrypto finds the signature good.
int16 check_patch_signature(const patch_signature *signature, uint32 wanted_number, const uint8 *digest,
                            const uint8 *key, bool has_key);
// Whether the text is a plain file name: not empty, not "." or "..", no '/' and no
// control character.
bool plain_file_name(const char *name);

} // namespace vask
