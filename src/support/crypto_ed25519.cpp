/*
 * Verifies an Ed25519 signature: it builds a key from the 32 raw public-key bytes and runs a
 * one-shot EVP_DigestVerify with no digest named. It reports anything but a valid result as an
 * error.
 */
#include "support/crypto_ed25519.hpp"

#include <openssl/evp.h>

#include "support/crypto_openssl.hpp"

namespace support {

Result<void> ed25519_verify(std::span<const std::uint8_t, 32> public_key, std::span<const std::uint8_t> message,
                            std::span<const std::uint8_t, 64> signature) {
    EvpPkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
    if (!key) {
        return fail(openssl_failure("Ed25519 public key"));
    }
    EvpMdCtxPtr context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return fail(openssl_failure("Ed25519 verification set-up"));
    }
    // 1: valid; 0: a well-formed signature that does not match; <0: malformed.
    const int verdict =
        EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size());
    // A malformed signature leaves reasons queued on this thread; clearing them keeps a later
    // openssl_failure from reporting them as its own.
    ERR_clear_error();
    if (verdict != 1) {
        return fail("Ed25519 signature does not match");
    }
    return {};
}

}  // namespace support
