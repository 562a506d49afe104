/*
 * Tests check_for_updates_task, which answers each request with exactly one updater:result event
 * whose JSON payload comes from to_json over three result kinds. Disabled mode answers with a
 * fixed error without querying the feed or creating an install id, and Manual behaves like Auto.
 * Up-to-date answers, fetch failures and a non-HTTPS origin each become their own payload. A check
 * alone installs nothing, records no span, logs nothing and leaves the progress memory unset. The
 * last test confirms the pin reaches the accept rule handed to the update service.
 */
#include <gtest/gtest.h>

#include "updater/check_on_request.hpp"
#include "updater_fixture.hpp"

namespace {

using namespace kestrelvane::updater;
using kestrelvane::shell::mdm::PinnedVersion;
using kestrelvane::shell::mdm::UpdateMode;
using updatertest::found_update;

// dump() emits keys sorted, so each expected string lists them alphabetically; the fourth
// constructor argument becomes download_size_bytes.
TEST(UpdateCheckResultJson, KeysInAscendingOrder) {
    EXPECT_EQ(to_json(UpToDate{"24.0.2"}).dump(), R"({"current_version":"24.0.2","status":"up_to_date"})");
    EXPECT_EQ(to_json(UpdateAvailable{"24.0.2", "24.1.0", "https://r/tag/desktop/v24.1.0", 0}).dump(),
              R"({"current_version":"24.0.2","download_size_bytes":0,"new_version":"24.1.0",)"
              R"("release_notes_url":"https://r/tag/desktop/v24.1.0","status":"update_available"})");
    EXPECT_EQ(to_json(CheckError{"boom"}).dump(), R"({"message":"boom","status":"error"})");
}

// Runs one check and returns its single payload as text, recording a failure if the event count or
// name differs; with no event it returns an empty string, so the caller's comparison fails too.
std::string result_of(updatertest::UpdaterApp& fx) {
    check_for_updates_task(fx.app(), fx.env);
    const auto events = fx.events();
    EXPECT_EQ(events.size(), 1u);
    if (events.empty()) return {};
    EXPECT_EQ(events[0].name, "updater:result");
    return events[0].payload.dump();
}

TEST(CheckForUpdatesTask, DisabledAnswersWithoutAskingTheFeed) {
    updatertest::UpdaterApp fx;
    fx.policy.update_mode = UpdateMode::Disabled;
    EXPECT_EQ(result_of(fx), R"({"message":"Updates are managed by your organization","status":"error"})");
    EXPECT_TRUE(fx.fake->checks().empty());
    EXPECT_FALSE(std::filesystem::exists(fx.data_dir / "install-id"));
}

TEST(CheckForUpdatesTask, ManualChecksLikeAuto) {
    for (auto mode : {UpdateMode::Auto, UpdateMode::Manual}) {
        updatertest::UpdaterApp fx;
        fx.policy.update_mode = mode;
        // A prerelease offer is still reported, and its notes address is the releases base plus
        // /tag/desktop/v and the new version.
        fx.fake->set_check_result(std::optional(found_update("24.1.0-beta.2")));
        EXPECT_EQ(result_of(fx), std::string(R"({"current_version":"24.0.2","download_size_bytes":0,)") +
                                     R"("new_version":"24.1.0-beta.2","release_notes_url":")" +
                                     updatertest::kReleases + R"(/tag/desktop/v24.1.0-beta.2",)" +
                                     R"("status":"update_available"})");
        EXPECT_EQ(fx.fake->checks().size(), 1u);
    }
}

TEST(CheckForUpdatesTask, UpToDateAndFailures) {
    {
        updatertest::UpdaterApp fx;
        EXPECT_EQ(result_of(fx), R"({"current_version":"24.0.2","status":"up_to_date"})");
    }
    {
        updatertest::UpdaterApp fx;
        fx.fake->set_check_result(support::fail("Could not fetch a valid release JSON from the remote"));
        EXPECT_EQ(result_of(fx),
                  R"({"message":"Could not fetch a valid release JSON from the remote","status":"error"})");
    }
    {
        updatertest::UpdaterApp fx;
        // A plain http origin produces the secure-protocol error text as the result payload.
        fx.env.feed_origin = "http://plain.example.test";
        EXPECT_EQ(result_of(fx), R"({"message":"The configured updater endpoint must use a secure protocol like )"
                                 R"(`https`.","status":"error"})");
    }
}

TEST(CheckForUpdatesTask, SendsNothingElse) {
    updatertest::UpdaterApp fx;
    fx.fake->set_check_result(std::optional(found_update("24.1.0")));
    // A download is prepared so that any attempt to install during a check would show up in the
    // assertions below.
    fx.fake->set_download({100}, 100, std::string("x"));
    check_for_updates_task(fx.app(), fx.env);
    EXPECT_EQ(fx.events().size(), 1u);
    EXPECT_TRUE(fx.fake->installed_versions().empty());
    EXPECT_TRUE(fx.spans().empty());
    EXPECT_EQ(fx.log_count(), 0u);
    EXPECT_EQ(fx.last_percent.load(), NO_PERCENT_YET);
}

TEST(CheckForUpdatesTask, PinsReachTheRule) {
    updatertest::UpdaterApp fx;
    fx.policy.pinned_version = PinnedVersion{PinnedVersion::Invalid{}};
    check_for_updates_task(fx.app(), fx.env);
    ASSERT_EQ(fx.fake->checks().size(), 1u);
    // The accept rule captured in the request refuses even a far newer version when the pin is
    // invalid.
    EXPECT_FALSE(fx.fake->checks()[0].accept("24.0.2", "30.0.0"));
}

}  // namespace
