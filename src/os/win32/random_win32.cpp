/*
 * Fills buffers from the system random generator through two entry points.
 * make_system_random_source hands both sources to FallbackRandomSource, the BCryptGenRandom one
 * first. Each fill splits the span into pieces that fit a 32-bit count and stops at the first
 * failing piece. Bytes already written by earlier pieces stay written.
 */
#include "os/win32/random_win32.hpp"

#include <algorithm>
#include <memory>

#include "os/random.hpp"

#include <bcrypt.h>
#include <ntsecapi.h>

namespace os {
namespace win32 {
namespace {

// Both entry points take the length as a 32-bit count.
constexpr std::size_t kMaxPiece = 0xFFFFFFFFu;

// For example, 5,000,000,000 bytes are filled as 4,294,967,295 bytes and then 705,032,705. An
// empty span calls nothing and succeeds.
template <class Step>
bool fill_in_pieces(std::span<std::uint8_t> out, Step step) {
    while (!out.empty()) {
        const auto piece = std::min(out.size(), kMaxPiece);
        if (!step(out.data(), static_cast<ULONG>(piece))) return false;
        out = out.subspan(piece);
    }
    return true;
}

}  // namespace

BCryptRandomSource::BCryptRandomSource() : generate_(&::BCryptGenRandom) {}

support::Result<void> BCryptRandomSource::fill(std::span<std::uint8_t> out) {
    const bool filled = fill_in_pieces(out, [this](std::uint8_t* data, ULONG size) {
        // Only statuses of error severity count as failure; warning and informational statuses
        // pass.
        return !is_error_status(generate_(nullptr, data, size, BCRYPT_USE_SYSTEM_PREFERRED_RNG));
    });
    if (!filled) return support::fail("BCryptGenRandom failed");
    return {};
}

RtlGenRandomSource::RtlGenRandomSource() : generate_(&::SystemFunction036) {}

support::Result<void> RtlGenRandomSource::fill(std::span<std::uint8_t> out) {
    const bool filled =
        fill_in_pieces(out, [this](std::uint8_t* data, ULONG size) { return generate_(data, size) != FALSE; });
    if (!filled) return support::fail("SystemFunction036 failed");
    return {};
}

}  // namespace win32

std::unique_ptr<support::RandomSource> make_system_random_source() {
    return std::make_unique<support::FallbackRandomSource>(std::make_unique<win32::BCryptRandomSource>(),
                                                           std::make_unique<win32::RtlGenRandomSource>());
}

}  // namespace os
