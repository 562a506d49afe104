/*
 * Checks ed25519_verify against known key, message and signature triples, which it must accept. It
 * must refuse any single change to the message, signature or key. It must also refuse a signature
 * paired with another test's key, and one whose scalar half has the group order added.
 * Verification returns an empty result on success and an error with a message otherwise.
 */
#include "support/crypto_ed25519.hpp"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/crypto_test_hex.hpp"

namespace {

using support_test::from_hex;

// A 32-byte public key, the message bytes, and a 64-byte signature whose first half is R and
// second half S.
struct SignedMessage {
    std::array<std::uint8_t, 32> key{};
    std::vector<std::uint8_t> message;
    std::array<std::uint8_t, 64> signature{};
};

// Decodes hex into the fixed-size arrays; key and signature strings must be 64 and 128 digits to
// fill them.
SignedMessage make(std::string_view key, std::string_view message, std::string_view signature) {
    SignedMessage s;
    const auto k = from_hex(key);
    const auto sig = from_hex(signature);
    std::copy(k.begin(), k.end(), s.key.begin());
    std::copy(sig.begin(), sig.end(), s.signature.begin());
    s.message = from_hex(message);
    return s;
}

// RFC 8032 section 7.1, tests 1 to 3.
std::vector<SignedMessage> rfc8032() {
    return {
        make("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
             "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"),
        make("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
             "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"),
        make("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
             "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"),
    };
}

support::Result<void> verify(const SignedMessage& s) { return support::ed25519_verify(s.key, s.message, s.signature); }

TEST(Ed25519, AcceptsPublishedSignatures) {
    for (const auto& s : rfc8032()) {
        auto verdict = verify(s);
        EXPECT_TRUE(verdict.has_value()) << verdict.error().message;
    }
}

TEST(Ed25519, RefusesAnyAlteration) {
    // Each triple is taken by value and every variant below is a fresh copy of it, so each check
    // makes exactly one change.
    for (auto original : rfc8032()) {
        auto other_message = original;
        // Appending a zero byte changes the message while keeping key and signature.
        other_message.message.push_back(0);
        EXPECT_FALSE(verify(other_message).has_value());

        // Bytes 0 and 31 are the ends of R; 32 and 63 are the ends of S.
        for (std::size_t i : {0u, 31u, 32u, 63u}) {
            auto flipped = original;
            flipped.signature[i] ^= 0x01;
            EXPECT_FALSE(verify(flipped).has_value()) << "signature byte " << i;
        }
        auto other_key = original;
        // Flipping one bit of the key gives a different key for the same signature.
        other_key.key[5] ^= 0x40;
        EXPECT_FALSE(verify(other_key).has_value());
    }
}

TEST(Ed25519, RefusesSignatureOfAnotherKey) {
    auto tests = rfc8032();
    // The second test's message and signature, checked with the third test's key.
    auto mixed = tests[1];
    mixed.key = tests[2].key;
    auto verdict = verify(mixed);
    ASSERT_FALSE(verdict.has_value());
    EXPECT_EQ(verdict.error().message, "Ed25519 signature does not match");
}

TEST(Ed25519, RefusesNonCanonicalScalar) {
    // S + L (the group order) verifies mathematically but is not canonical.
    auto s = rfc8032()[0];
    // S is treated as a little-endian 256-bit number and L is added to it byte by byte with carry.
    const auto order = from_hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        const unsigned sum = s.signature[32 + i] + order[i] + carry;
        s.signature[32 + i] = static_cast<std::uint8_t>(sum);
        // Each carry is 0 or 1, since 255 + 255 + 1 is below 512.
        carry = sum >> 8;
    }
    // No carry out of the top byte means S + L still fits in 32 bytes, so the signature keeps its
    // length.
    ASSERT_EQ(carry, 0u);
    EXPECT_FALSE(verify(s).has_value());
}

}  // namespace
