#include "support/crypto_digest.hpp"

#include <openssl/evp.h>

#include "support/crypto_openssl.hpp"

namespace support {
namespace {

template <std::size_t Size>
Result<std::array<std::uint8_t, Size>> digest(const EVP_MD* algorithm, std::span<const std::uint8_t> bytes,
                                              std::string_view name) {
    std::array<std::uint8_t, Size> out{};
    unsigned int written = 0;
    if (algorithm == nullptr || EVP_Digest(bytes.data(), bytes.size(), out.data(), &written, algorithm, nullptr) != 1 ||
        written != Size) {
        return fail(openssl_failure(name));
    }
    return out;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Result<Sha256Digest> sha256(std::span<const std::uint8_t> bytes) {
    return digest<32>(EVP_sha256(), bytes, "SHA-256");
}

Result<Sha256Digest> sha256(std::string_view bytes) { return sha256(as_bytes(bytes)); }

Result<Blake2b512Digest> blake2b512(std::span<const std::uint8_t> bytes) {
    return digest<64>(EVP_blake2b512(), bytes, "BLAKE2b-512");
}

Result<Blake2b512Digest> blake2b512(std::string_view bytes) { return blake2b512(as_bytes(bytes)); }

}  // namespace support
