/*
 * Computes SHA-256 and BLAKE2b-512 digests through OpenSSL's EVP interface. The one-shot functions
 * share a template that hashes the whole input in a single EVP_Digest call. Blake2b512Stream keeps
 * an EVP_MD_CTX behind a pointer to a type defined only here: start sets it up, update feeds
 * pieces in order, and finish reads the digest. Every failure text comes from openssl_failure,
 * which also clears the thread's error queue.
 */
#include "support/crypto_digest.hpp"

#include <openssl/evp.h>

#include "support/crypto_openssl.hpp"

namespace support {
namespace {

// Size must equal the algorithm's output length; the written-count check turns a mismatch into an
// error instead of a partly filled array.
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

// Defined in this file only, so the header needs no OpenSSL declarations and the stream can still
// be moved and destroyed through the unique_ptr.
struct Blake2b512Stream::Context {
    EvpMdCtxPtr context;
};

Blake2b512Stream::Blake2b512Stream(std::unique_ptr<Context> context) : context_(std::move(context)) {}
Blake2b512Stream::Blake2b512Stream(Blake2b512Stream&&) noexcept = default;
Blake2b512Stream& Blake2b512Stream::operator=(Blake2b512Stream&&) noexcept = default;
Blake2b512Stream::~Blake2b512Stream() = default;

Result<Blake2b512Stream> Blake2b512Stream::start() {
    auto context = std::make_unique<Context>(Context{EvpMdCtxPtr(EVP_MD_CTX_new())});
    const EVP_MD* algorithm = EVP_blake2b512();
    // A failed allocation, a missing algorithm or a failed initialisation all give the same error,
    // before any stream exists.
    if (!context->context || algorithm == nullptr || EVP_DigestInit_ex(context->context.get(), algorithm, nullptr) != 1) {
        return fail(openssl_failure("BLAKE2b-512"));
    }
    return Blake2b512Stream(std::move(context));
}

Result<void> Blake2b512Stream::update(std::string_view bytes) {
    if (EVP_DigestUpdate(context_->context.get(), bytes.data(), bytes.size()) != 1) {
        return fail(openssl_failure("BLAKE2b-512"));
    }
    return {};
}

Result<Blake2b512Digest> Blake2b512Stream::finish() {
    Blake2b512Digest out{};
    unsigned int written = 0;
    // A digest shorter than 64 bytes is reported as a failure rather than returned zero-padded.
    if (EVP_DigestFinal_ex(context_->context.get(), out.data(), &written) != 1 || written != out.size()) {
        return fail(openssl_failure("BLAKE2b-512"));
    }
    return out;
}

}  // namespace support
