#pragma once

// Verification of minisign signatures: the key and signature files as
// minisign writes them, Ed25519 over the file ("Ed") or over its BLAKE2b-512
// digest ("ED"), and the global signature over the trusted comment.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace framework::minisign {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = false;  // "ED": the file's BLAKE2b-512 digest is signed
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key file (untrusted comment line, key line).
support::Result<PublicKey> parse_public_key(std::string_view file_text);
// The text of a signature file (four lines).
support::Result<Signature> parse_signature(std::string_view file_text);

// Checks the file's signature and the global signature; answers the trusted
// comment on success.
support::Result<std::string> verify(const PublicKey& key, const Signature& signature, std::string_view file);

// The same for a file on disk. A prehashed signature is checked reading the
// file piece by piece; a legacy one needs the whole file in memory.
support::Result<std::string> verify_file(const PublicKey& key, const Signature& signature,
                                         const std::filesystem::path& file);

}  // namespace framework::minisign
