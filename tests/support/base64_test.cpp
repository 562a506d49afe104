/*
 * Checks the support base64 codecs against a table of known encodings, through round trips over
 * many lengths, and with inputs each decoder must refuse. One codec uses the standard alphabet
 * with '=' padding and the other the URL alphabet with no padding. The decoders return a result
 * whose error carries a message, which the tests print or compare.
 */
#include "support/base64.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using support::base64_decode;
using support::base64_encode;
using support::base64url_decode;
using support::base64url_encode;

// Copies each char of the text as one byte, so embedded and high bytes pass through unchanged;
// '\xFB' becomes 0xFB.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// One table row: the same bytes as text, their padded standard encoding and their unpadded URL
// encoding.
struct Vector {
    const char* plain;
    const char* standard;
    const char* url;
};

// RFC 4648 section 10, and bytes that use the two alphabet-specific characters.
const Vector vectors[] = {
    {"", "", ""},
    {"f", "Zg==", "Zg"},
    {"fo", "Zm8=", "Zm8"},
    {"foo", "Zm9v", "Zm9v"},
    {"foob", "Zm9vYg==", "Zm9vYg"},
    {"fooba", "Zm9vYmE=", "Zm9vYmE"},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
    {"\xFB\xFF", "+/8=", "-_8"},
    {"\xFF\xFE\xFD\xFC", "//79/A==", "__79_A"},
};

TEST(Base64, EncodesPublishedVectors) {
    for (const auto& v : vectors) {
        EXPECT_EQ(base64_encode(v.plain), v.standard) << v.plain;
        EXPECT_EQ(base64url_encode(v.plain), v.url) << v.plain;
        // The byte-vector overload must give the same text as the string overload.
        EXPECT_EQ(base64_encode(bytes_of(v.plain)), v.standard) << v.plain;
    }
}

TEST(Base64, DecodesPublishedVectors) {
    for (const auto& v : vectors) {
        auto standard = base64_decode(v.standard);
        ASSERT_TRUE(standard.has_value()) << v.standard << ": " << standard.error().message;
        EXPECT_EQ(*standard, bytes_of(v.plain));
        auto url = base64url_decode(v.url);
        ASSERT_TRUE(url.has_value()) << v.url << ": " << url.error().message;
        EXPECT_EQ(*url, bytes_of(v.plain));
    }
}

// 32 bytes are ten 3-byte groups, giving 40 characters, plus 2 bytes that take 3 more. Padding
// fills that last group to 4, so the standard form is 44 characters ending in '=' and the URL form
// is 43.
TEST(Base64, KeyAndTokenLengthsOf32Bytes) {
    std::vector<std::uint8_t> bytes(32, 0xA5);
    const auto key = base64_encode(bytes);
    EXPECT_EQ(key.size(), 44u);
    EXPECT_EQ(key.back(), '=');
    const auto token = base64url_encode(bytes);
    EXPECT_EQ(token.size(), 43u);
    EXPECT_EQ(token.find('='), std::string::npos);
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
    std::vector<std::uint8_t> bytes;
    // Lengths 0 to 300 hit each remainder mod 3 many times. The byte added after each pass is
    // length*167+13 truncated, e.g. 13, 180, then 347 mod 256 = 91.
    for (int length = 0; length <= 300; ++length) {
        auto standard = base64_decode(base64_encode(bytes));
        ASSERT_TRUE(standard.has_value()) << length;
        EXPECT_EQ(*standard, bytes);
        auto url = base64url_decode(base64url_encode(bytes));
        ASSERT_TRUE(url.has_value()) << length;
        EXPECT_EQ(*url, bytes);
        bytes.push_back(static_cast<std::uint8_t>(length * 167 + 13));
    }
}

TEST(Base64, StandardDecoderIsStrict) {
    // Covers missing or extra padding, padding in the middle, whitespace and URL-only characters.
    // Zh== and Zm9= leave non-zero unused low bits: 'h' is 33, leaving 0001, and '9' is 61,
    // leaving 01.
    for (const char* bad : {"Zg", "Zg=", "Zg===", "Z===", "====", "=Zg=", "Zg=A", "Zm9v====", "Zm9v\n", " Zm9v",
                            "Zm 9", "Zm-v", "Zm_v", "Zh==", "Zm9="}) {
        EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
    }
    // The explicit length keeps the NUL inside the input, which must be refused rather than ending
    // it.
    EXPECT_FALSE(base64_decode(std::string_view("Zm8\0", 4)).has_value());
}

TEST(Base64, UrlDecoderIsStrict) {
    // The URL decoder must refuse '=' padding, the standard '+' and '/', lengths of 1 mod 4 such
    // as Z and Zm9vY, and non-zero leftover bits.
    for (const char* bad : {"Z", "Zm9vY", "Zg==", "Zm8=", "Zm9+", "Zm9/", "Zh", "Zm9", "Zm9v\n", "Zm 9"}) {
        EXPECT_FALSE(base64url_decode(bad).has_value()) << bad;
    }
}

TEST(Base64, ErrorNamesTheOffendingCharacter) {
    // '+' sits at zero-based offset 4, right after Zm9v, and is not in the URL alphabet.
    auto decoded = base64url_decode("Zm9v+mFy");
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().message, "invalid base64 character at offset 4");
}

}  // namespace
