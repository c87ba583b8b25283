#include "base/sha256.h"

#include <algorithm>

// The digest's own functions rather than the EVP layer: the EVP layer's first use loads
// OpenSSL's configuration and providers, about 3 ms of every run, more than hashing all the
// finding ids of a large tree. OpenSSL 3 marks these functions deprecated but still ships
// them, and they are all this needs.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace vestigo {

void append_sha256_hex(std::string& out, std::string_view bytes, std::size_t digits) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256_CTX context;
    // SHA-256 cannot fail on in-memory input.
    SHA256_Init(&context);
    SHA256_Update(&context, bytes.data(), bytes.size());
    SHA256_Final(digest, &context);
    static constexpr char HEX[] = "0123456789abcdef";
    char hex[2 * SHA256_DIGEST_LENGTH];
    for (std::size_t i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
        hex[2 * i] = HEX[digest[i] >> 4];
        hex[2 * i + 1] = HEX[digest[i] & 15];
    }
    out.append(hex, std::min(digits, sizeof hex));
}

std::string sha256_hex(std::string_view bytes) {
    std::string out;
    append_sha256_hex(out, bytes, 2 * SHA256_DIGEST_LENGTH);
    return out;
}

}  // namespace vestigo
