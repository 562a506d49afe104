#pragma once

// The system random generator and its older entry point, as random sources.
// Each takes the function it calls, so tests can make it fail.

#include <cstdint>
#include <span>

#include "os/win32/windows_api.hpp"
#include "support/random.hpp"

namespace os::win32 {

using BCryptGenRandomFn = LONG(WINAPI*)(void* algorithm, PUCHAR buffer, ULONG size, ULONG flags);
using RtlGenRandomFn = BOOLEAN(WINAPI*)(PVOID buffer, ULONG size);

// True when an NTSTATUS has error severity (its two highest bits set).
constexpr bool is_error_status(LONG status) {
    return (static_cast<std::uint32_t>(status) >> 30) == 3;
}

// BCryptGenRandom with no algorithm handle and the system-preferred generator.
class BCryptRandomSource final : public support::RandomSource {
public:
    BCryptRandomSource();
    explicit BCryptRandomSource(BCryptGenRandomFn generate) : generate_(generate) {}
    support::Result<void> fill(std::span<std::uint8_t> out) override;

private:
    BCryptGenRandomFn generate_;
};

// SystemFunction036, also known as RtlGenRandom.
class RtlGenRandomSource final : public support::RandomSource {
public:
    RtlGenRandomSource();
    explicit RtlGenRandomSource(RtlGenRandomFn generate) : generate_(generate) {}
    support::Result<void> fill(std::span<std::uint8_t> out) override;

private:
    RtlGenRandomFn generate_;
};

}  // namespace os::win32
