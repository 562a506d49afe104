/*
 * Checks the sha256 and blake2b512 helpers against known digests by comparing the lowercase hex
 * that to_hex prints. Each helper returns a result that may carry an error message instead of a
 * digest.
 */
#include "support/crypto_digest.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/crypto_test_hex.hpp"

namespace {

using support_test::to_hex;

// One input and its expected SHA-256 as 64 lowercase hex digits.
struct DigestCase {
    std::string input;
    const char* sha256;
};

// FIPS 180-2 examples plus the empty input.
const DigestCase sha256_cases[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, PublishedVectors) {
    for (const auto& c : sha256_cases) {
        auto digest = support::sha256(c.input);
        // has_value is asserted before the digest is dereferenced; the error message is only read
        // when it fails.
        ASSERT_TRUE(digest.has_value()) << digest.error().message;
        EXPECT_EQ(to_hex(*digest), c.sha256) << c.input.substr(0, 60);
    }
}

TEST(Sha256, BytesAndTextAgree) {
    // The explicit length 5 keeps the NUL and 0xFF in the text, so both overloads hash the same
    // five bytes.
    const std::vector<std::uint8_t> bytes = {'a', 'b', 'c', 0, 0xFF};
    EXPECT_EQ(support::sha256(bytes).value(), support::sha256(std::string_view("abc\0\xFF", 5)).value());
}

TEST(Blake2b512, PublishedVectors) {
    // RFC 7693 appendix A ("abc"), and the empty input.
    EXPECT_EQ(to_hex(support::blake2b512("abc").value()),
              "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
              "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
    // The 512-bit digest prints as 128 hex digits, split here over two adjacent literals.
    EXPECT_EQ(to_hex(support::blake2b512("").value()),
              "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
              "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce");
}

}  // namespace
