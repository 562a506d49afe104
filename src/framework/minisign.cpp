/*
 * Parses minisign public-key and signature files and checks an update against them. Both parsers
 * split the text into lines and base64-decode the payload line. They check its length and its
 * two-byte algorithm tag, then copy fixed fields out by offset. Verification compares key ids,
 * checks Ed25519 over the file bytes or their BLAKE2b-512 digest, then checks the global signature
 * over the signature plus the trusted comment. verify_file streams a prehashed file through the
 * digest but gathers a legacy one whole.
 */
#include "framework/minisign.hpp"

#include <algorithm>
#include <fstream>
#include <span>
#include <vector>

#include "support/base64.hpp"
#include "support/crypto_digest.hpp"
#include "support/crypto_ed25519.hpp"

namespace framework::minisign {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Lines without their end (LF or CR LF); a final line end adds no line.
std::vector<std::string_view> split_lines(std::string_view text) {
    // Empty text gives no lines; "a\r\nb\n" gives {"a", "b"}, and "a\n\nb" keeps the empty middle
    // line.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

support::Result<std::vector<std::uint8_t>> decode_line(std::string_view line, std::size_t size, std::string_view what) {
    auto bytes = support::base64_decode(line);
    if (!bytes) return support::fail(std::string(what) + " is not valid base64");
    // The exact length check is what keeps the later copy_into offsets in range.
    if (bytes->size() != size) return support::fail(std::string(what) + " has the wrong length");
    return bytes;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    // No bounds check here: callers rely on decode_line's length check so that offset + N never
    // exceeds the vector.
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
}

}  // namespace

support::Result<PublicKey> parse_public_key(std::string_view file_text) {
    const auto lines = split_lines(file_text);
    if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) return support::fail("invalid minisign public key");
    // 42 bytes: 2 algorithm bytes, then an 8-byte key id at offset 2, then a 32-byte key at offset
    // 10.
    auto bytes = decode_line(lines[1], 42, "the minisign public key");
    if (!bytes) return std::unexpected(bytes.error());
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return support::fail("unsupported minisign key algorithm");
    PublicKey key;
    copy_into(key.key_id, *bytes, 2);
    copy_into(key.key, *bytes, 10);
    return key;
}

support::Result<Signature> parse_signature(std::string_view file_text) {
    const auto lines = split_lines(file_text);
    if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
        return support::fail("invalid minisign signature");
    }
    // 74 bytes: 2 algorithm bytes, then an 8-byte key id at offset 2, then a 64-byte signature at
    // offset 10.
    auto bytes = decode_line(lines[1], 74, "the minisign signature");
    if (!bytes) return std::unexpected(bytes.error());
    Signature signature;
    if ((*bytes)[0] != 'E') return support::fail("unsupported minisign signature algorithm");
    // "ED" marks a signature over the file's digest and "Ed" one over the raw file; any other
    // second byte is refused.
    if ((*bytes)[1] == 'D') {
        signature.prehashed = true;
    } else if ((*bytes)[1] != 'd') {
        return support::fail("unsupported minisign signature algorithm");
    }
    copy_into(signature.key_id, *bytes, 2);
    copy_into(signature.signature, *bytes, 10);
    signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    // Lines after the fourth are ignored.
    auto global = decode_line(lines[3], 64, "the minisign global signature");
    if (!global) return std::unexpected(global.error());
    copy_into(signature.global_signature, *global, 0);
    return signature;
}

namespace {

support::Result<void> check_key(const PublicKey& key, const Signature& signature) {
    if (key.key_id != signature.key_id) {
        return support::fail("the signature was made with another key than the configured one");
    }
    return {};
}

// `signed_bytes`: the file itself (legacy) or its BLAKE2b-512 digest.
support::Result<std::string> check_signatures(const PublicKey& key, const Signature& signature,
                                              std::span<const std::uint8_t> signed_bytes) {
    if (!support::ed25519_verify(key.key, signed_bytes, signature.signature)) {
        return support::fail("the signature of the update does not verify");
    }
    // The global message is the 64 signature bytes followed by the trusted comment's bytes. A
    // comment changed after signing therefore fails here even when the file signature holds.
    std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (!support::ed25519_verify(key.key, global_message, signature.global_signature)) {
        return support::fail("the global signature of the trusted comment does not verify");
    }
    return signature.trusted_comment;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Hands the file to `take` a piece at a time; stops at the first failure.
template <class Take>
support::Result<void> read_in_pieces(const std::filesystem::path& file, Take take) {
    constexpr std::string_view unreadable = "cannot read the downloaded update";
    std::ifstream in(file, std::ios::binary);
    if (!in) return support::fail(std::string(unreadable));
    std::vector<char> buffer(1 << 16);
    // The loop also runs for a final short read: read reports failure at end of file, but gcount
    // still holds the bytes it got. A 70000-byte file gives pieces of 65536 and 4464.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        if (auto taken = take(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount()))); !taken) {
            return taken;
        }
    }
    // bad() separates a read error from the normal end-of-file failure that ends the loop.
    if (in.bad()) return support::fail(std::string(unreadable));
    return {};
}

}  // namespace

support::Result<std::string> verify(const PublicKey& key, const Signature& signature, std::string_view file) {
    if (auto same = check_key(key, signature); !same) return std::unexpected(same.error());
    if (!signature.prehashed) return check_signatures(key, signature, as_bytes(file));
    auto digest = support::blake2b512(file);
    if (!digest) return std::unexpected(digest.error());
    return check_signatures(key, signature, *digest);
}

support::Result<std::string> verify_file(const PublicKey& key, const Signature& signature,
                                         const std::filesystem::path& file) {
    if (auto same = check_key(key, signature); !same) return std::unexpected(same.error());
    // A legacy signature covers the raw bytes, so the whole file is gathered in memory before
    // checking.
    if (!signature.prehashed) {
        std::string whole;
        auto read = read_in_pieces(file, [&](std::string_view piece) -> support::Result<void> {
            whole.append(piece);
            return {};
        });
        if (!read) return std::unexpected(read.error());
        return check_signatures(key, signature, as_bytes(whole));
    }
    auto digest = support::Blake2b512Stream::start();
    if (!digest) return std::unexpected(digest.error());
    auto read = read_in_pieces(file, [&](std::string_view piece) { return digest->update(piece); });
    if (!read) return std::unexpected(read.error());
    auto value = digest->finish();
    if (!value) return std::unexpected(value.error());
    return check_signatures(key, signature, *value);
}

}  // namespace framework::minisign
