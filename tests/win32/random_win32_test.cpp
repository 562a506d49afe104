/*
 * Checks the Windows random sources in two ways. The BCryptGenRandom source, the SystemFunction036
 * source and the combined system source run against the real system. BCryptRandomSource and
 * support::FallbackRandomSource run against generator functions handed to their constructors.
 * ScriptedGenerator keeps its record in static fields because the constructor takes a plain
 * function pointer, which carries no state. Each test that uses it calls reset first, so no answer
 * or count leaks from one test into the next.
 */
#include "os/win32/random_win32.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "os/random.hpp"

#include <bcrypt.h>

namespace os::win32 {
namespace {

// True for an empty span too. It is a coarse sign that a source wrote something, since 32 random
// bytes are all zero only with odds of 2^-256.
bool all_zero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// What the scripted BCryptGenRandom saw and answers.
struct ScriptedGenerator {
    static inline LONG status = 0;
    static inline int calls = 0;
    // Starts non-null so that a null afterwards proves generate was called with a null handle, not
    // merely that nothing wrote here.
    static inline void* algorithm = reinterpret_cast<void*>(1);
    static inline ULONG flags = 0;
    static inline ULONG size = 0;

    static void reset(LONG answer) {
        status = answer;
        calls = 0;
        algorithm = reinterpret_cast<void*>(1);
        flags = 0;
        size = 0;
    }

    // Records each argument of the latest call and fills all length bytes with 0xAB, even when the
    // scripted status is a failure, so tests can tell whose bytes ended up in the output.
    static LONG WINAPI generate(void* alg, PUCHAR buffer, ULONG length, ULONG how) {
        ++calls;
        algorithm = alg;
        flags = how;
        size = length;
        std::fill(buffer, buffer + length, std::uint8_t{0xAB});
        return status;
    }
};

// Always reports failure and leaves the buffer untouched, so a fallback built on it can never
// succeed.
BOOLEAN WINAPI failing_rtl_gen_random(PVOID, ULONG) { return FALSE; }

class SystemSources : public testing::TestWithParam<int> {};

// Parameter 0 and 1 each pick a single source, and any other value picks the combined one.
// source_name below names the parameters in the same order.
std::unique_ptr<support::RandomSource> system_source(int which) {
    switch (which) {
        case 0: return std::make_unique<BCryptRandomSource>();
        case 1: return std::make_unique<RtlGenRandomSource>();
        default: return make_system_random_source();
    }
}

TEST_P(SystemSources, FillEveryByteWithFreshRandomness) {
    auto source = system_source(GetParam());
    std::array<std::uint8_t, 32> first{};
    std::array<std::uint8_t, 32> second{};
    ASSERT_TRUE(source->fill(first));
    ASSERT_TRUE(source->fill(second));
    EXPECT_FALSE(all_zero(first));
    // Two independent 32-byte draws match only with odds of 2^-256, so equal arrays point to a
    // repeated or unchanged output.
    EXPECT_NE(first, second);

    // A large buffer is filled to its end, not just its start.
    std::vector<std::uint8_t> large(1 << 20, 0);
    ASSERT_TRUE(source->fill(large));
    // Only the last 64 bytes of the 1 MiB buffer are checked, which catches a source that stops
    // after some internal chunk size.
    EXPECT_FALSE(all_zero(std::span(large).last(64)));
}

std::string source_name(const testing::TestParamInfo<int>& info) {
    constexpr std::array<const char*, 3> names{"BCryptGenRandom", "SystemFunction036", "SystemSource"};
    return names[static_cast<std::size_t>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Sources, SystemSources, testing::Values(0, 1, 2), source_name);

TEST(BCryptRandomSource, AsksTheSystemPreferredGeneratorWithoutAnAlgorithmHandle) {
    ScriptedGenerator::reset(0);
    BCryptRandomSource source(&ScriptedGenerator::generate);
    std::array<std::uint8_t, 16> bytes{};
    ASSERT_TRUE(source.fill(bytes));
    EXPECT_EQ(ScriptedGenerator::calls, 1);
    // With BCRYPT_USE_SYSTEM_PREFERRED_RNG the algorithm handle must be null, so the source has to
    // pass both together.
    EXPECT_EQ(ScriptedGenerator::algorithm, nullptr);
    EXPECT_EQ(ScriptedGenerator::flags, static_cast<ULONG>(BCRYPT_USE_SYSTEM_PREFERRED_RNG));
    EXPECT_EQ(ScriptedGenerator::size, 16u);
}

struct StatusCase {
    std::uint32_t status;
    bool succeeds;

    friend void PrintTo(const StatusCase& c, std::ostream* out) { *out << "status 0x" << std::hex << c.status; }
};

class BCryptStatus : public testing::TestWithParam<StatusCase> {};

// Only a status of error severity counts as a failure.
TEST_P(BCryptStatus, FailsOnlyOnErrorSeverity) {
    // NTSTATUS keeps its severity in the top two bits: 00 success, 01 informational, 10 warning,
    // 11 error. So 0x80000005 (top bits 10) succeeds, while 0xC0000001 and 0xFFFFFFFF (top bits
    // 11) fail.
    ScriptedGenerator::reset(static_cast<LONG>(GetParam().status));
    BCryptRandomSource source(&ScriptedGenerator::generate);
    std::array<std::uint8_t, 8> bytes{};
    auto filled = source.fill(bytes);
    EXPECT_EQ(filled.has_value(), GetParam().succeeds);
    if (!filled) {
        EXPECT_EQ(filled.error().message, "BCryptGenRandom failed");
    }
}

INSTANTIATE_TEST_SUITE_P(Statuses, BCryptStatus,
                         testing::Values(StatusCase{0x00000000, true}, StatusCase{0x40000001, true},
                                         StatusCase{0x80000005, true}, StatusCase{0xC0000001, false},
                                         StatusCase{0xC00000BB, false}, StatusCase{0xFFFFFFFF, false}),
                         [](const testing::TestParamInfo<StatusCase>& info) {
                             char name[32];
                             // %08X pads each status to eight hex digits, so 0 gives
                             // status_00000000 and every case name is distinct and a valid
                             // identifier.
                             std::snprintf(name, sizeof name, "status_%08X", static_cast<unsigned>(info.param.status));
                             return std::string(name);
                         });

TEST(SystemRandomFallback, UsesSystemFunction036WhenBCryptGenRandomFails) {
    ScriptedGenerator::reset(static_cast<LONG>(0xC0000001));
    support::FallbackRandomSource source(std::make_unique<BCryptRandomSource>(&ScriptedGenerator::generate),
                                         std::make_unique<RtlGenRandomSource>());
    std::array<std::uint8_t, 32> bytes{};
    ASSERT_TRUE(source.fill(bytes));
    // A count of one shows the primary was asked once and not retried. Its failed call still left
    // 0xAB in every byte for the fallback to overwrite.
    EXPECT_EQ(ScriptedGenerator::calls, 1);
    // SystemFunction036 overwrote what the failed call left behind.
    EXPECT_FALSE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xAB; }));
}

TEST(SystemRandomFallback, FailsWithAFixedTextWhenBothFail) {
    ScriptedGenerator::reset(static_cast<LONG>(0xC0000001));
    support::FallbackRandomSource source(std::make_unique<BCryptRandomSource>(&ScriptedGenerator::generate),
                                         std::make_unique<RtlGenRandomSource>(&failing_rtl_gen_random));
    std::array<std::uint8_t, 32> bytes{};
    auto filled = source.fill(bytes);
    ASSERT_FALSE(filled);
    // The primary's message comes first and the fallback's second, joined by a semicolon and a
    // space.
    EXPECT_EQ(filled.error().message, "BCryptGenRandom failed; SystemFunction036 failed");
}

TEST(SystemRandomFallback, SucceedingPrimaryLeavesTheFallbackUnasked) {
    ScriptedGenerator::reset(0);
    support::FallbackRandomSource source(std::make_unique<BCryptRandomSource>(&ScriptedGenerator::generate),
                                         std::make_unique<RtlGenRandomSource>(&failing_rtl_gen_random));
    std::array<std::uint8_t, 4> bytes{};
    ASSERT_TRUE(source.fill(bytes));
    // Success here cannot have come from the fallback, which always fails. The untouched 0xAB
    // bytes show the primary's output was kept.
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0xAB, 0xAB, 0xAB, 0xAB}));
}

}  // namespace
}  // namespace os::win32
