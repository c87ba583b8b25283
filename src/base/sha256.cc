#include "base/sha256.h"

#include <openssl/evp.h>

namespace vestigo {

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Looked up once: finding ids hash thousands of short texts, and looking the algorithm
    // up again for each cost more than hashing one. Never freed, like the library's own.
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // One-shot digest: no context to leak, and SHA-256 cannot fail on in-memory input.
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, sha256 != nullptr ? sha256 : EVP_sha256(), nullptr);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(HEX[digest[i] >> 4]);
        out.push_back(HEX[digest[i] & 15]);
    }
    return out;
}

}  // namespace vestigo
