/*
 * Tests the two Linux random sources, one based on the getrandom call and one that reads a device
 * file, and also the source returned by os::make_system_random_source. A fill either fills the
 * whole buffer or returns an error, for large buffers as well as for a device that runs short.
 */
#include "os/linux/random_linux.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

#include "os/random.hpp"

namespace {

using os::linux_random::DeviceRandomSource;
using os::linux_random::GetrandomSource;

// Two draws of 32 bytes from a working generator are never equal, and never
// all zero (the odds are 2^-256).
void expect_random(support::RandomSource& source) {
    // The arrays start as zero, so a fill that did nothing would fail the check against the
    // all-zero array.
    std::array<std::uint8_t, 32> first{};
    std::array<std::uint8_t, 32> second{};
    ASSERT_TRUE(source.fill(first).has_value());
    ASSERT_TRUE(source.fill(second).has_value());
    EXPECT_NE(first, second);
    EXPECT_NE(first, (std::array<std::uint8_t, 32>{}));
}

TEST(LinuxRandom, EachSourceFillsWithFreshBytes) {
    GetrandomSource getrandom;
    DeviceRandomSource device;
    auto system = os::make_system_random_source();
    expect_random(getrandom);
    expect_random(device);
    expect_random(*system);
}

TEST(LinuxRandom, LargeRequestsAreFilledCompletely) {
    // getrandom hands out at most 32 MiB - 1 per call; a bigger buffer needs the loop.
    std::vector<std::uint8_t> buffer(33u << 20, 0);
    GetrandomSource getrandom;
    ASSERT_TRUE(getrandom.fill(buffer).has_value());
    // Only the last 64 bytes are checked. If the loop stopped early they would all still be zero,
    // and random bytes match that with negligible odds.
    const std::size_t tail_zeros = std::count(buffer.end() - 64, buffer.end(), std::uint8_t{0});
    EXPECT_LT(tail_zeros, 64u);
}

TEST(LinuxRandom, DeviceSourceFailsOnMissingOrShortDevice) {
    std::array<std::uint8_t, 16> out{};
    DeviceRandomSource missing("/nonexistent/urandom");
    auto missing_result = missing.fill(out);
    ASSERT_FALSE(missing_result.has_value());
    // The error for a missing device names the path that failed.
    EXPECT_NE(missing_result.error().message.find("/nonexistent/urandom"), std::string::npos);

    // The pid suffix keeps parallel test runs from sharing the file.
    const auto short_file = std::filesystem::path(testing::TempDir()) / ("kv-short-random-" + std::to_string(::getpid()));
    std::ofstream(short_file) << "only eight";
    DeviceRandomSource short_device(short_file);
    // The file holds 10 bytes but 16 are asked for. A short read must fail rather than return a
    // partly filled buffer.
    EXPECT_FALSE(short_device.fill(out).has_value());
    std::filesystem::remove(short_file);
}

}  // namespace
