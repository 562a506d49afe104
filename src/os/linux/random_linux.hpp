#pragma once

#include <filesystem>

#include "support/random.hpp"

namespace os::linux_random {

// getrandom(2) on the kernel's urandom pool; waits only until the pool is
// first seeded.
class GetrandomSource final : public support::RandomSource {
public:
    support::Result<void> fill(std::span<std::uint8_t> out) override;
};

// Reads a random device file; the fallback for kernels without getrandom.
class DeviceRandomSource final : public support::RandomSource {
public:
    explicit DeviceRandomSource(std::filesystem::path device = "/dev/urandom");
    support::Result<void> fill(std::span<std::uint8_t> out) override;

private:
    std::filesystem::path device_;
};

}  // namespace os::linux_random
