// Consent tokens with an injected clock and random source.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>

#include "shell/native/consent.hpp"
#include "shell/native/native_fakes.hpp"
#include "support/base64.hpp"

namespace kestrelvane::shell::native {
namespace {

using namespace std::chrono_literals;

// One slot, random source and clock are shared by every call within a test. issue() records a
// failure and returns "" when no token comes back.
class ConsentTest : public testing::Test {
protected:
    std::string issue() {
        auto token = issue_consent_token(slot, random, clock.function());
        EXPECT_TRUE(token.has_value()) << token.error().message;
        return token.value_or("");
    }
    bool check(std::string_view token) { return start_system_capture(slot, clock.function(), token); }

    ConsentSlot slot;
    native_test::ScriptedRandom random;
    native_test::ManualClock clock;
};

// The byte values wrap past 0xFF, so for example i = 8 gives 0x00. Thirty-two bytes need 43
// unpadded base64url characters, so the token has no "=" and only URL-safe characters.
TEST_F(ConsentTest, TokenIsTheUrlSafeEncodingOf32RandomBytes) {
    std::vector<std::uint8_t> bytes(32);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xF8 + i);
    random.queue_bytes(bytes);
    const std::string token = issue();
    EXPECT_EQ(token, support::base64url_encode(bytes));
    EXPECT_EQ(token.size(), 43u);
    EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
}

struct AgeCase {
    const char* name;
    std::chrono::steady_clock::duration age;
    bool passes;
};

class TokenAge : public ConsentTest, public testing::WithParamInterface<AgeCase> {};

// The age limit is inclusive: a token exactly 60 seconds old passes, and one nanosecond more
// fails.
TEST_P(TokenAge, PassesUpToExactlySixtySeconds) {
    const std::string token = issue();
    clock.advance(GetParam().age);
    EXPECT_EQ(check(token), GetParam().passes);
}

INSTANTIATE_TEST_SUITE_P(Consent, TokenAge,
                         testing::Values(AgeCase{"Fresh", 0s, true}, AgeCase{"Almost", 59999ms, true},
                                         AgeCase{"ExactlySixty", 60s, true},
                                         AgeCase{"SixtyAndOneNanosecond", 60s + 1ns, false},
                                         AgeCase{"SixtyOne", 61s, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A clock that moves back 5 seconds gives a negative age, which still passes.
TEST_F(ConsentTest, ClockGoingBackwardsCountsAsNoTime) {
    const std::string token = issue();
    clock.advance(-5s);
    EXPECT_TRUE(check(token));
}

// Every check uses up the pending token, whether it matches or not. The wrong guess consumes
// `second`, and the expired check consumes `late`, so rewinding the clock does not bring it back.
TEST_F(ConsentTest, EveryCheckTakesTheTokenOut) {
    const std::string token = issue();
    EXPECT_TRUE(check(token));
    EXPECT_FALSE(check(token));

    const std::string second = issue();
    EXPECT_FALSE(check("wrong"));
    EXPECT_FALSE(check(second));

    const std::string late = issue();
    clock.advance(61s);
    EXPECT_FALSE(check(late));
    clock.advance(-61s);
    EXPECT_FALSE(check(late));
}

TEST_F(ConsentTest, CheckWithoutAnyIssueIsFalse) { EXPECT_FALSE(check("")); }

// Issuing replaces any pending token, so `first` no longer matches, and that failed check uses up
// `second`. `third` replaces the token issued just before it and then passes.
TEST_F(ConsentTest, SecondIssueReplacesTheFirst) {
    const std::string first = issue();
    const std::string second = issue();
    ASSERT_NE(first, second);
    EXPECT_FALSE(check(first));
    EXPECT_FALSE(check(second));  // the first's check used the second up

    issue();
    const std::string third = issue();
    EXPECT_TRUE(check(third));
}

// Five changes are tried in turn: cut to 42 characters, one character added, emptied, character 20
// switched between 'A' and 'B', and the case of the first character flipped. After each mismatch,
// the genuine token has been used up as well.
TEST_F(ConsentTest, LengthOrContentDifferenceIsFalseAndUsesTheTokenUp) {
    for (auto mangle : {+[](std::string t) { return t.substr(0, 42); }, +[](std::string t) { return t + "A"; },
                        +[](std::string) { return std::string(); },
                        +[](std::string t) {
                            t[20] = t[20] == 'A' ? 'B' : 'A';
                            return t;
                        },
                        +[](std::string t) {
                            t[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(t[0])) == t[0]
                                                         ? std::toupper(static_cast<unsigned char>(t[0]))
                                                         : std::tolower(static_cast<unsigned char>(t[0])));
                            return t;
                        }}) {
        // Queuing the same bytes each round gives the same token every round. So the second check
        // failing shows the token was used up, not that a different token was issued.
        random.queue_bytes({0x41, 0x42, 0x43});
        const std::string token = issue();
        EXPECT_FALSE(check(mangle(token)));
        EXPECT_FALSE(check(token));
    }
}

// A failed issue leaves the earlier pending token in place, and it still passes.
TEST_F(ConsentTest, RandomFailureKeepsThePendingToken) {
    const std::string token = issue();
    random.queue_failure();
    auto failed = issue_consent_token(slot, random, clock.function());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "system randomness unavailable");
    EXPECT_TRUE(check(token));
}

// Once the slot is poisoned, issuing fails and checks answer false. The lock error still carries
// the guard, whose content holds the earlier token unchanged.
TEST_F(ConsentTest, PoisonedSlotRefusesIssueAndAnswersFalse) {
    const std::string token = issue();
    slot.poison();
    auto failed = issue_consent_token(slot, random, clock.function());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "consent slot poisoned");
    EXPECT_FALSE(check(token));
    // The content stays as it was.
    auto guard = slot.lock();
    ASSERT_FALSE(guard.has_value());
    ASSERT_TRUE(guard.error().guard->has_value());
    EXPECT_EQ((*guard.error().guard)->token, token);
}

// Age is measured from the clock reading at issue: issued at +30 s and checked at +90 s gives an
// age of exactly 60 s, which passes.
TEST_F(ConsentTest, TokenTakesTheClockReadingOfItsIssue) {
    clock.advance(30s);
    const std::string token = issue();
    clock.advance(60s);
    EXPECT_TRUE(check(token));
}

}  // namespace
}  // namespace kestrelvane::shell::native
