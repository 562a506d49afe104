/*
 * Checks how the update client is built from the environment: the feed address with its channel
 * and cohort query, and the cohort taken from the stored install id, or 99 when no id can be made.
 * It also covers the version rule reading the pin policy at each call, the error texts for a bad
 * origin, and that checks go through the service registered with the application.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "updater/install_id.hpp"
#include "updater/update_client.hpp"
#include "updater_fixture.hpp"

namespace {

using namespace kestrelvane::updater;
using kestrelvane::shell::mdm::PinnedVersion;
using kestrelvane::shell::mdm::UpdateChannel;

// Stable adds no channel parameter, while beta puts channel=beta before the cohort. The address
// keeps the template placeholders and appends the query after a question mark.
TEST(FeedQuery, ChannelThenCohort) {
    EXPECT_EQ(feed_query(UpdateChannel::Stable, 37), "cohort=37");
    EXPECT_EQ(feed_query(UpdateChannel::Beta, 37), "channel=beta&cohort=37");
    EXPECT_EQ(feed_query(UpdateChannel::Stable, 0), "cohort=0");
    EXPECT_EQ(feed_query(UpdateChannel::Beta, 99), "channel=beta&cohort=99");
    EXPECT_EQ(feed_address("https://u.example", UpdateChannel::Stable, 5),
              "https://u.example/{{target}}-{{arch}}/{{current_version}}?cohort=5");
}

// Stores a fixed id and returns it, so a test can compute the cohort the client should send.
std::string stored_id_with_cohort(const std::filesystem::path& folder) {
    const std::string id = "0123456789abcdef0123456789abcdef";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "install-id", std::ios::binary) << id;
    return id;
}

TEST(BuildUpdater, PointsAtTheFeedWithChannelAndCohort) {
    for (auto channel : {UpdateChannel::Stable, UpdateChannel::Beta}) {
        updatertest::UpdaterApp fx;
        fx.policy.update_channel = channel;
        const auto cohort = cohort_of(stored_id_with_cohort(fx.data_dir));
        auto client = build_updater(fx.app(), fx.env);
        ASSERT_TRUE(client) << client.error().message;
        const auto& request = client->request();
        ASSERT_EQ(request.endpoints.size(), 1u);
        // The braces of the template reach the service percent-encoded by the parser.
        EXPECT_EQ(request.endpoints[0],
                  std::string(updatertest::kFeedOrigin) +
                      "/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D?" +
                      feed_query(channel, cohort));
        EXPECT_EQ(request.current_version, "24.0.2");
    }
}

// When the random source fails, no id can be created, and cohort 99 is sent.
TEST(BuildUpdater, UnstorableIdSendsCohort99) {
    updatertest::UpdaterApp fx;
    fx.random_fails = true;
    auto client = build_updater(fx.app(), fx.env);
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->request().endpoints[0].ends_with("?cohort=99"));
}

// The accept rule reads the pin at each call, so changing the policy after the build flips its
// answers. Unpinned, 24.0.3 is accepted over 24.0.2 and 24.0.0 is refused; pinned to 24.0.0, the
// pinned version is accepted and 24.0.3 refused.
TEST(BuildUpdater, RuleReadsThePinAtEveryCall) {
    updatertest::UpdaterApp fx;
    auto client = build_updater(fx.app(), fx.env);
    ASSERT_TRUE(client);
    const auto& accept = client->request().accept;
    EXPECT_TRUE(accept("24.0.2", "24.0.3"));
    EXPECT_FALSE(accept("24.0.2", "24.0.0"));
    fx.policy.pinned_version = PinnedVersion{support::Version{24, 0, 0}};
    EXPECT_FALSE(accept("24.0.2", "24.0.3"));
    EXPECT_TRUE(accept("24.0.2", "24.0.0"));
}

TEST(BuildUpdater, FailureTexts) {
    updatertest::UpdaterApp fx;
    fx.env.feed_origin = "http://updates.example.test";
    auto insecure = build_updater(fx.app(), fx.env);
    ASSERT_FALSE(insecure);
    EXPECT_EQ(insecure.error().message, "The configured updater endpoint must use a secure protocol like `https`.");

    // A space in the host fails parsing. The message is the fixed prefix followed by some parser
    // detail.
    fx.env.feed_origin = "https://exa mple.test";
    auto bad = build_updater(fx.app(), fx.env);
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message.starts_with("bad update feed url: ")) << bad.error().message;
    EXPECT_GT(bad.error().message.size(), std::string("bad update feed url: ").size());
}

// The endpoints the fake service receives equal the client's own, which shows the check went
// through the registered service.
TEST(BuildUpdater, ClientUsesTheRegisteredService) {
    updatertest::UpdaterApp fx;
    fx.fake->set_check_result(std::optional(updatertest::found_update("24.1.0")));
    auto client = build_updater(fx.app(), fx.env);
    ASSERT_TRUE(client);
    auto found = client->check();
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->version, "24.1.0");
    ASSERT_EQ(fx.fake->checks().size(), 1u);
    EXPECT_EQ(fx.fake->checks()[0].endpoints, client->request().endpoints);
}

}  // namespace
