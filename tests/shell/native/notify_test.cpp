// Cleaning of notification texts, and the body of `notify_user`.

#include <gtest/gtest.h>

#include <string>

#include "shell/dispatch/dispatch_fixture.hpp"
#include "shell/native/notify.hpp"

namespace kestrelvane::shell::native {
namespace {

// Concatenates `piece` `times` times; zero or a negative count gives an empty string.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// One cleaning case: the input, a limit counted in characters rather than bytes, and the expected
// output.
struct SanitizeCase {
    const char* name;
    std::string input;
    std::size_t max_chars;
    std::string expected;
};

class Sanitize : public testing::TestWithParam<SanitizeCase> {};

// The case names show the order. Unwanted characters are dropped first, so they do not count
// toward the limit. The text is then cut to max_chars characters and trimmed last. For example,
// "ab cd" with a limit of 3 is cut to "ab " and then trimmed to "ab". A four-byte emoji counts as
// one character, so a limit of 3 keeps it plus "zz". An ill-formed byte becomes the three-byte
// replacement character.
TEST_P(Sanitize, FiltersCutsThenTrims) {
    EXPECT_EQ(sanitize_notification_text(GetParam().input, GetParam().max_chars), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Notifications, Sanitize,
    testing::Values(
        SanitizeCase{"DroppedTabsDoNotCount", repeat("\t", 300) + "ab", 120, "ab"},
        SanitizeCase{"LeadingSpacesFillTheLimit", repeat(" ", 120) + "ab", 120, ""},
        SanitizeCase{"CutAt120", repeat("x", 130), 120, repeat("x", 120)},
        SanitizeCase{"Exactly120", repeat("y", 120), 120, repeat("y", 120)},
        SanitizeCase{"CarriageReturnDroppedLineFeedKept", "a\r\nb", 120, "a\nb"},
        SanitizeCase{"LineFeedsAtTheEndsTrimmed", "\na\n", 120, "a"},
        SanitizeCase{"AstralCharacterCountsOnce", "\xF0\x9F\x98\x80" + repeat("z", 5), 3, "\xF0\x9F\x98\x80zz"},
        SanitizeCase{"NoBreakSpaceTrimmedAtEndsKeptInside", "\xC2\xA0" "a\xC2\xA0" "b\xC2\xA0", 120, "a\xC2\xA0" "b"},
        SanitizeCase{"NextLineDroppedEverywhere", "\xC2\x85" "a\xC2\x85" "b", 120, "ab"},
        SanitizeCase{"C1ControlsAndDeleteDropped", "a\x7F\xC2\x80\xC2\x9F" "b", 120, "ab"},
        SanitizeCase{"LastC0ControlsDropped", std::string("a\x00\x0B\x1F" "b", 5), 120, "ab"},
        SanitizeCase{"ZeroWidthAndBomKept", "\xE2\x80\x8B\xEF\xBB\xBF", 120, "\xE2\x80\x8B\xEF\xBB\xBF"},
        SanitizeCase{"IdeographicSpaceTrimmed", "\xE3\x80\x80" "a\xE2\x80\xA8", 120, "a"},
        SanitizeCase{"InnerWhiteSpaceKept", "  a \n b  ", 120, "a \n b"},
        SanitizeCase{"OnlyControls", "\t\r\x01", 500, ""},
        SanitizeCase{"EmptyInput", "", 500, ""},
        SanitizeCase{"IllFormedByteIsReplaced", "a\xFF" "b", 120, "a\xEF\xBF\xBD" "b"},
        SanitizeCase{"CutBeforeTrimKeepsInnerSpace", "ab cd", 3, "ab"}),
    [](const auto& info) { return std::string(info.param.name); });

class NotifyUser : public dispatch_test::DispatchTest {};

// Every title that cleans to empty is refused with one fixed message. This includes 120 leading
// spaces that use up the limit before "ab" is reached, and a dropped next-line character next to a
// trimmed no-break space. Nothing reaches the notifier.
TEST_F(NotifyUser, EmptyCleanTitleIsRefusedAndNothingShown) {
    for (const std::string& title : std::vector<std::string>{"", "\t\t", repeat(" ", 120) + "ab", "\xC2\x85\xC2\xA0"}) {
        auto result = notify_user(handle(), title, "body");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, "notification needs a title");
    }
    EXPECT_TRUE(notifier->shown().empty());
}

// A zero-width space is neither dropped nor trimmed, so it counts as a title. A body that cleans
// to empty is allowed.
TEST_F(NotifyUser, InvisibleButPassingTitleIsShown) {
    ASSERT_TRUE(notify_user(handle(), "\xE2\x80\x8B", " \t ").has_value());
    ASSERT_EQ(notifier->shown().size(), 1u);
    EXPECT_EQ(notifier->shown()[0].title, "\xE2\x80\x8B");
    EXPECT_EQ(notifier->shown()[0].body, "");
}

// Titles are cut to 120 characters and bodies to 500.
TEST_F(NotifyUser, TitleAndBodyLimits) {
    ASSERT_TRUE(notify_user(handle(), repeat("t", 121), repeat("b", 501)).has_value());
    ASSERT_EQ(notifier->shown().size(), 1u);
    EXPECT_EQ(notifier->shown()[0].title, repeat("t", 120));
    EXPECT_EQ(notifier->shown()[0].body, repeat("b", 500));
}

// Unlike the capture panel commands, the service's message comes back without any prefix.
TEST_F(NotifyUser, ServiceErrorIsAnsweredUnchanged) {
    notifier->fail_with("Could not connect: No such file or directory");
    auto result = notify_user(handle(), "t", "b");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Could not connect: No such file or directory");
}

}  // namespace
}  // namespace kestrelvane::shell::native
