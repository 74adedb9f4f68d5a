// Packs a patch of the tag files as the update server hands it out: one gzip stream
// whose header's extra field carries the patch's number and an Ed25519 signature of
// that number and the content (the update client's checks, online/update_archive.h).
// The sign_patch tool and the update client's tests use it; the keys are the
// caller's own, none is kept in the sources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace patch_signer {

struct ed25519_key {
    uint8_t seed[32];      // the private key
    uint8_t public_key[32];
};

// A fresh key from the system's random source.
bool make_key(ed25519_key *key);
// The key of a seed.
bool key_from_seed(const uint8_t *seed, ed25519_key *key);

struct archive_options {
    const ed25519_key *key = nullptr;   // none: no signature at all
    uint32_t signed_number = 0;         // the number the signature names
    std::vector<uint8_t> trailing;      // bytes after the stream (a broken archive)
};

// The gzip stream of the content with the signature in its extra field.
bool make_patch_archive(const std::vector<uint8_t> &content, const archive_options &options,
                        std::vector<uint8_t> *archive);

std::string to_hexadecimal(const uint8_t *bytes, size_t count);

} // namespace patch_signer
