#include "support/random.hpp"

#include <gtest/gtest.h>

#include <array>
#include <deque>

namespace {

using support::Result;

// Hands out scripted bytes, or fails when told to.
class ScriptedSource final : public support::RandomSource {
public:
    explicit ScriptedSource(std::vector<std::uint8_t> bytes, bool fails = false)
        : bytes_(bytes.begin(), bytes.end()), fails_(fails) {}

    Result<void> fill(std::span<std::uint8_t> out) override {
        ++calls;
        if (fails_) return support::fail("scripted failure");
        for (auto& byte : out) {
            byte = bytes_.empty() ? 0 : bytes_.front();
            if (!bytes_.empty()) bytes_.pop_front();
        }
        return {};
    }

    int calls = 0;

private:
    std::deque<std::uint8_t> bytes_;
    bool fails_;
};

std::vector<std::uint8_t> counting(std::uint8_t first) {
    std::vector<std::uint8_t> bytes(16);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(first + i * 0x11);
    return bytes;
}

TEST(RandomHexId, Is32LowerCaseHexDigitsOfTheBytes) {
    ScriptedSource source(counting(0x0a));
    auto id = support::random_hex_id(source);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, "0a1b2c3d4e5f708192a3b4c5d6e7f809");
}

TEST(RandomUuidV4, SetsVersionAndVariantBitsAndFormats) {
    struct Case {
        std::array<std::uint8_t, 16> bytes;
        const char* text;
    };
    const Case cases[] = {
        {{}, "00000000-0000-4000-8000-000000000000"},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
         "ffffffff-ffff-4fff-bfff-ffffffffffff"},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x5a, 0xa5, 0x0f, 0xf0, 0x10, 0x20, 0x30, 0x40},
         "01234567-89ab-4def-9aa5-0ff010203040"},
        // Byte 6 keeps only its low nibble; byte 8 keeps its low six bits.
        {{0, 0, 0, 0, 0, 0, 0x9c, 0, 0x7f, 0, 0, 0, 0, 0, 0, 0}, "00000000-0000-4c00-bf00-000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(support::format_uuid_v4(c.bytes), c.text);
        ScriptedSource source({c.bytes.begin(), c.bytes.end()});
        EXPECT_EQ(support::random_uuid_v4(source), c.text);
    }
}

TEST(RandomHelpers, PassOnTheSourceFailure) {
    ScriptedSource failing({}, true);
    EXPECT_EQ(support::random_hex_id(failing).error().message, "scripted failure");
    EXPECT_EQ(support::random_uuid_v4(failing).error().message, "scripted failure");
}

TEST(FallbackRandomSource, UsesTheFallbackOnlyWhenThePrimaryFails) {
    struct Case {
        bool primary_fails;
        bool fallback_fails;
        int fallback_calls;
        bool ok;
        std::uint8_t first_byte;
    };
    for (const auto& c : {Case{false, false, 0, true, 0x11}, Case{true, false, 1, true, 0x22},
                          Case{true, true, 1, false, 0}}) {
        auto primary = std::make_unique<ScriptedSource>(std::vector<std::uint8_t>{0x11}, c.primary_fails);
        auto fallback = std::make_unique<ScriptedSource>(std::vector<std::uint8_t>{0x22}, c.fallback_fails);
        auto* fallback_seen = fallback.get();
        support::FallbackRandomSource source(std::move(primary), std::move(fallback));
        std::array<std::uint8_t, 4> out{};
        auto filled = source.fill(out);
        EXPECT_EQ(filled.has_value(), c.ok);
        EXPECT_EQ(fallback_seen->calls, c.fallback_calls);
        if (c.ok) {
            EXPECT_EQ(out[0], c.first_byte);
        }
    }
}

}  // namespace
