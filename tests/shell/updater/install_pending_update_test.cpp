/*
 * Tests `install_pending_update` on the `UpdaterApp` fixture with a fake update service. The
 * checks cover the order of its steps: the policy check before any update check, then the download
 * with progress events, one info log line, and the install. Each failing stage answers that
 * stage's service message unchanged.
 */
#include <gtest/gtest.h>

#include "updater/install_pending_update.hpp"
#include "updater_fixture.hpp"

namespace {

using namespace kestrelvane::updater;
using namespace std::chrono_literals;
using updatertest::Level;
using kestrelvane::shell::mdm::UpdateMode;
using updatertest::found_update;

// Disabled mode answers before any check is made and before an install id file is created.
TEST(InstallPendingUpdate, DisabledBeforeAnythingElse) {
    updatertest::UpdaterApp fx;
    fx.policy.update_mode = UpdateMode::Disabled;
    auto answer = install_pending_update(fx.app(), fx.env);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "Updates are managed by your organization");
    EXPECT_TRUE(fx.fake->checks().empty());
    EXPECT_FALSE(std::filesystem::exists(fx.data_dir / "install-id"));
}

// No update means no events and no log lines.
TEST(InstallPendingUpdate, NoUpdate) {
    updatertest::UpdaterApp fx;
    auto answer = install_pending_update(fx.app(), fx.env);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "No update available");
    EXPECT_TRUE(fx.events().empty());
    EXPECT_EQ(fx.log_count(), 0u);
}

// Two 50-byte chunks of a 100-byte total give two progress events, the last at 100 percent. Manual
// mode still installs, the required flag raises no dialog, and no spans are recorded.
TEST(InstallPendingUpdate, ManualInstallsWithProgressAndOneLogLine) {
    updatertest::UpdaterApp fx;
    fx.policy.update_mode = UpdateMode::Manual;
    fx.fake->set_check_result(std::optional(found_update("24.1.0", {{"required", true}})));
    fx.fake->set_download({50, 50}, 100, std::string("installer"));
    auto answer = install_pending_update(fx.app(), fx.env);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(fx.fake->installed_versions(), (std::vector<std::string>{"24.1.0"}));
    ASSERT_EQ(fx.events().size(), 2u);
    EXPECT_EQ(fx.events()[1].payload.dump(), R"({"percent":100})");
    EXPECT_EQ(fx.log(Level::Info), (std::vector<std::string>{"Download complete; about to install"}));
    EXPECT_TRUE(fx.spans().empty());
    EXPECT_TRUE(fx.backend->dialogs().empty());
}

// Without a known total no progress events are sent, but the completion line is still logged.
TEST(InstallPendingUpdate, NoTotalStillLogsAndSendsNoProgress) {
    updatertest::UpdaterApp fx;
    fx.fake->set_check_result(std::optional(found_update("24.1.0")));
    fx.fake->set_download({10, 20}, std::nullopt, std::string("installer"));
    ASSERT_TRUE(install_pending_update(fx.app(), fx.env));
    EXPECT_TRUE(fx.events().empty());
    EXPECT_EQ(fx.log(Level::Info).size(), 1u);
}

TEST(InstallPendingUpdate, FailuresAnswerTheServiceText) {
    {
        updatertest::UpdaterApp fx;
        fx.fake->set_check_result(support::fail("check broke"));
        EXPECT_EQ(install_pending_update(fx.app(), fx.env).error().message, "check broke");
    }
    {
        updatertest::UpdaterApp fx;
        fx.fake->set_check_result(std::optional(found_update("24.1.0")));
        // A failing download stream means no log line and nothing installed, so logging happens
        // only after the download completes.
        fx.fake->set_download({10}, 100, support::fail("stream broke"));
        EXPECT_EQ(install_pending_update(fx.app(), fx.env).error().message, "stream broke");
        EXPECT_TRUE(fx.log(Level::Info).empty());
        EXPECT_TRUE(fx.fake->installed_versions().empty());
    }
    {
        updatertest::UpdaterApp fx;
        fx.fake->set_check_result(std::optional(found_update("24.1.0")));
        // The installer's own failure text is answered as is.
        fx.fake->set_install_result(support::fail("installer did not start"));
        EXPECT_EQ(install_pending_update(fx.app(), fx.env).error().message, "installer did not start");
    }
}

}  // namespace
