#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "support/error.hpp"

namespace support {

using Sha256Digest = std::array<std::uint8_t, 32>;
using Blake2b512Digest = std::array<std::uint8_t, 64>;

// One-shot digests over OpenSSL's EVP interface. They fail only when OpenSSL
// cannot provide the algorithm.
Result<Sha256Digest> sha256(std::span<const std::uint8_t> bytes);
Result<Sha256Digest> sha256(std::string_view bytes);

Result<Blake2b512Digest> blake2b512(std::span<const std::uint8_t> bytes);
Result<Blake2b512Digest> blake2b512(std::string_view bytes);

// BLAKE2b-512 over bytes that come piece by piece, for inputs too large to
// hold at once.
class Blake2b512Stream {
public:
    static Result<Blake2b512Stream> start();
    Blake2b512Stream(Blake2b512Stream&&) noexcept;
    Blake2b512Stream& operator=(Blake2b512Stream&&) noexcept;
    ~Blake2b512Stream();

    Result<void> update(std::string_view bytes);
    // The digest of everything given; the stream is then used up.
    Result<Blake2b512Digest> finish();

private:
    struct Context;
    explicit Blake2b512Stream(std::unique_ptr<Context> context);
    std::unique_ptr<Context> context_;
};

}  // namespace support
