/*
 * Tests `parse_public_key`, `parse_signature` and `verify` from `framework::minisign` against keys
 * and signatures made by the real minisign tool through `MinisignKey`. The fixture hands out
 * base64 of whole files, which `decoded` turns back into file text.
 */
#include <gtest/gtest.h>

#include "framework/minisign.hpp"
#include "minisign_fixture.hpp"

namespace {

using namespace framework::minisign;

// Bad base64 gives an empty string, which then fails to parse.
std::string decoded(const std::string& base64) {
    auto bytes = support::base64_decode(base64);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(Minisign, VerifiesPrehashedAndLegacySignaturesOfTheTool) {
    updatertest::MinisignKey key;
    auto pub = parse_public_key(decoded(key.pubkey_base64()));
    ASSERT_TRUE(pub) << pub.error().message;
    // Prehashed signatures are the default, and the legacy flag signs without prehashing.
    for (bool legacy : {false, true}) {
        auto signature = parse_signature(decoded(key.sign("installer bytes", "version:1.0.0\tfile:x", legacy)));
        ASSERT_TRUE(signature) << signature.error().message;
        EXPECT_EQ(signature->prehashed, !legacy);
        auto trusted = verify(*pub, *signature, "installer bytes");
        ASSERT_TRUE(trusted) << trusted.error().message;
        // A successful `verify` answers the trusted comment exactly as signed.
        EXPECT_EQ(*trusted, "version:1.0.0\tfile:x");
    }
}

TEST(Minisign, RefusesChangedFileCommentOrKey) {
    updatertest::MinisignKey key;
    updatertest::MinisignKey other;
    auto pub = parse_public_key(decoded(key.pubkey_base64()));
    auto other_pub = parse_public_key(decoded(other.pubkey_base64()));
    auto signature = parse_signature(decoded(key.sign("installer bytes", "version:1.0.0")));
    ASSERT_TRUE(pub && other_pub && signature);

    // A changed file, another key, and an edited trusted comment must each be refused.
    EXPECT_FALSE(verify(*pub, *signature, "installer bytez"));
    EXPECT_FALSE(verify(*other_pub, *signature, "installer bytes"));
    auto forged_comment = *signature;
    forged_comment.trusted_comment = "version:9.9.9";
    EXPECT_FALSE(verify(*pub, forged_comment, "installer bytes"));
    // Same key id, other key: the signature itself must not verify.
    auto swapped = *other_pub;
    // The key id now matches, so only the signature check itself can refuse.
    swapped.key_id = pub->key_id;
    EXPECT_FALSE(verify(swapped, *signature, "installer bytes"));
}

TEST(Minisign, MalformedFiles) {
    EXPECT_FALSE(parse_public_key(""));
    // Bad base64 in the key line is refused, and so is an empty input.
    EXPECT_FALSE(parse_public_key("untrusted comment: x\nnot base64!\n"));
    // A signature line too short to parse, and a file of one line, are both refused.
    EXPECT_FALSE(parse_signature("untrusted comment: x\nRUQ=\ntrusted comment: t\nAAAA\n"));
    EXPECT_FALSE(parse_signature("just one line"));
}

}  // namespace
