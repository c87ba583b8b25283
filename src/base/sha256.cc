#include "base/sha256.h"

// The digest's own functions rather than the EVP layer: the EVP layer's first use loads
// OpenSSL's configuration and providers, about 3 ms of every run, more than hashing all the
// finding ids of a large tree. OpenSSL 3 marks these functions deprecated but still ships
// them, and they are all this needs.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace vestigo {

void sha256_digest(std::string_view bytes, unsigned char (&digest)[32]) {
    static_assert(SHA256_DIGEST_LENGTH == 32);
    SHA256_CTX context;
    // SHA-256 cannot fail on in-memory input.
    SHA256_Init(&context);
    SHA256_Update(&context, bytes.data(), bytes.size());
    SHA256_Final(digest, &context);
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    sha256_digest(bytes, digest);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out(2 * SHA256_DIGEST_LENGTH, '\0');
    for (std::size_t i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
        out[2 * i] = HEX[digest[i] >> 4];
        out[2 * i + 1] = HEX[digest[i] & 15];
    }
    return out;
}

}  // namespace vestigo
