// sign_patch: makes the signing key of the update server and packs signed patches.
//   sign_patch --make-key KEYFILE        a new private key into KEYFILE (mode 0600);
//                                        prints the public key for "update-key"
//   sign_patch KEYFILE N PATCH OUT.gz    packs the tag file PATCH as patch N
#include "patch_signing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The key file holds the seed as 64 hexadecimal digits, which main either creates from a new key
// or reads back to rebuild the whole key. Packing then reads the patch into memory, signs and
// compresses it and writes the archive. Wrong usage exits with 2, a failed step with 1.
bool read_seed(const char *path, uint8_t *seed)
{
    std::ifstream in(path);
    std::string text;
    in >> text;
    // Reading by word drops the newline that main writes. A file that cannot be opened gives an
    // empty text and is refused here too.
    if (text.size() != 64)
        return false;
    for (size_t i = 0; i < 32; ++i)
        seed[i] = uint8_t(std::strtoul(text.substr(2 * i, 2).c_str(), nullptr, 16));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--make-key") == 0) {
        patch_signer::ed25519_key key;
        if (!patch_signer::make_key(&key))
            return 1;
        // O_EXCL makes this fail when the file exists, so an earlier key is not overwritten.
        const int f = open(argv[2], O_WRONLY | O_CREAT | O_EXCL, 0600);
        const std::string seed = patch_signer::to_hexadecimal(key.seed, 32) + "\n";
        if (f < 0 || write(f, seed.data(), seed.size()) != ssize_t(seed.size())) {
            std::perror(argv[2]);
            return 1;
        }
        close(f);
        // Reached only once the private key has been written in full.
        std::printf("update-key=%s\n", patch_signer::to_hexadecimal(key.public_key, 32).c_str());
        return 0;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: sign_patch --make-key KEYFILE | sign_patch KEYFILE N PATCH OUT.gz\n");
        return 2;
    }
    uint8_t seed[32];
    patch_signer::ed25519_key key;
    if (!read_seed(argv[1], seed) || !patch_signer::key_from_seed(seed, &key)) {
        std::fprintf(stderr, "sign_patch: %s holds no key\n", argv[1]);
        return 1;
    }
    std::ifstream in(argv[3], std::ios::binary);
    // The extra parentheses keep this a variable; without them it would declare a function.
    const std::vector<uint8_t> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    patch_signer::archive_options options;
    options.key = &key;
    options.signed_number = uint32_t(std::strtoul(argv[2], nullptr, 10));
    std::vector<uint8_t> archive;
    // A patch that cannot be opened reads as empty, so this refuses it as well.
    if (content.empty() || !patch_signer::make_patch_archive(content, options, &archive)) {
        std::fprintf(stderr, "sign_patch: %s could not be packed\n", argv[3]);
        return 1;
    }
    std::ofstream(argv[4], std::ios::binary).write(reinterpret_cast<const char *>(archive.data()),
                                                   std::streamsize(archive.size()));
    return 0;
}
