// Signs and packs patches: SHA-512 of the content, an Ed25519 signature of the patch
// number and that digest, and a gzip stream with the signature in its extra field.
#include "patch_signing.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <cstring>

namespace patch_signer {

// Builds a signed gzip archive from a 32-byte seed, a patch number and the content. The seed
// yields the public key through key_from_seed, and make_patch_archive has sign cover the number
// and the content's digest before it compresses anything. The number is written twice, once into
// the signed message and once into the gzip header, and both copies must have the same byte order
// and value.
bool key_from_seed(const uint8_t *seed, ed25519_key *key)
{
    EVP_PKEY *pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, 32);
    size_t size = 32;
    const bool made = pkey && EVP_PKEY_get_raw_public_key(pkey, key->public_key, &size) == 1 && size == 32;
    std::memcpy(key->seed, seed, 32);
    EVP_PKEY_free(pkey);
    return made;
}

// If the random source fails, the key is left untouched and false is returned.
bool make_key(ed25519_key *key)
{
    uint8_t seed[32];
    return RAND_bytes(seed, sizeof seed) == 1 && key_from_seed(seed, key);
}

namespace {

// The signature buffer must hold 64 bytes. The signed message is 68 bytes: the number, high byte
// first (258 becomes 0, 0, 1, 2), then the SHA-512 digest.
bool sign(const ed25519_key &key, uint32_t number, const std::vector<uint8_t> &content, uint8_t *signature)
{
    uint8_t message[4 + 64];
    message[0] = uint8_t(number >> 24);
    message[1] = uint8_t(number >> 16);
    message[2] = uint8_t(number >> 8);
    message[3] = uint8_t(number);
    unsigned int digest_size = 0;
    if (EVP_Digest(content.data(), content.size(), message + 4, &digest_size, EVP_sha512(), nullptr) != 1)
        return false;
    EVP_PKEY *pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.seed, 32);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    size_t size = 64;
    // Ed25519 does its own hashing, so the digest type must stay null and the message goes through
    // in a single call.
    const bool signed_ok = pkey && context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, pkey) == 1 &&
                           EVP_DigestSign(context, signature, &size, message, sizeof message) == 1 && size == 64;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(pkey);
    return signed_ok;
}

} // namespace

bool make_patch_archive(const std::vector<uint8_t> &content, const archive_options &options,
                        std::vector<uint8_t> *archive)
{
    // A gzip subfield: two identifying bytes, a length with its low byte first (68 = 4 + 64), the
    // number and the signature.
    uint8_t extra[4 + 4 + 64];
    gz_header header = {};
    if (options.key) {
        extra[0] = 'V';
        extra[1] = 'k';
        extra[2] = 68;
        extra[3] = 0;
        const uint32_t n = options.signed_number;
        extra[4] = uint8_t(n >> 24);
        extra[5] = uint8_t(n >> 16);
        extra[6] = uint8_t(n >> 8);
        extra[7] = uint8_t(n);
        if (!sign(*options.key, n, content, extra + 8))
            return false;
        header.extra = extra;
        header.extra_len = sizeof extra;
    }
    z_stream stream = {};
    // Adding 16 to the window bits selects a gzip wrapper, which deflateSetHeader needs.
    if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // zlib keeps the pointer, so header and extra must live until deflate has run. Without a key
    // the header stays zero and no extra field is written.
    deflateSetHeader(&stream, &header);
    // Sized for the worst case, so that one Z_FINISH call can complete the stream.
    archive->assign(deflateBound(&stream, uLong(content.size())) + 256, 0);
    stream.next_in = const_cast<Bytef *>(content.data());
    stream.avail_in = uInt(content.size());
    stream.next_out = archive->data();
    stream.avail_out = uInt(archive->size());
    const int result = deflate(&stream, Z_FINISH);
    archive->resize(stream.total_out);
    deflateEnd(&stream);
    // Appended after the stream, so these bytes are neither compressed nor signed.
    archive->insert(archive->end(), options.trailing.begin(), options.trailing.end());
    return result == Z_STREAM_END;
}

// Writes the high half of each byte first: 0x3A becomes "3a".
std::string to_hexadecimal(const uint8_t *bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

} // namespace patch_signer
