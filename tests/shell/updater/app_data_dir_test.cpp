/*
 * Tests where os::app_data_dir places per-application data, and that the install id written there
 * persists. The table expects XDG_DATA_HOME to win only when it is set, non-empty and absolute.
 * Otherwise HOME/.local/share is the base, and with neither variable the call fails. The second
 * test points the system data directory at a temporary XDG_DATA_HOME and expects a 32-byte
 * install-id file there, with the same cohort on a second call.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "os/known_folders.hpp"
#include "updater/install_id.hpp"
#include "updater_fixture.hpp"
#include "testing/scoped_env.hpp"

namespace {

using testing_env::ScopedEnv;

TEST(AppDataDir, XdgDataHomeThenHome) {
    struct Case {
        std::optional<std::string> xdg, home, expected;
    };
    for (const auto& c : {Case{"/data", "/home/u", "/data/com.example.app"},
                          Case{std::nullopt, "/home/u", "/home/u/.local/share/com.example.app"},
                          Case{"", "/home/u", "/home/u/.local/share/com.example.app"},
                          Case{"relative/dir", "/home/u", "/home/u/.local/share/com.example.app"},
                          Case{std::nullopt, std::nullopt, std::nullopt}}) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        auto dir = os::app_data_dir("com.example.app");
        if (c.expected) {
            ASSERT_TRUE(dir) << dir.error().message;
            EXPECT_EQ(dir->string(), *c.expected);
        } else {
            EXPECT_FALSE(dir);
        }
    }
}

TEST(AppDataDir, SystemEnvironmentStoresTheIdUnderXdgDataHome) {
    updatertest::UpdaterApp fx;
    testing_tls::TempDir data;
    ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
    // Only data_dir and random are taken from the system environment; every other field stays as
    // the fixture set it.
    auto env = fx.env;
    env.data_dir = kestrelvane::updater::system_updater_env().data_dir;
    env.random = kestrelvane::updater::system_updater_env().random;
    const auto cohort = kestrelvane::updater::update_cohort(fx.app(), env);
    const auto file = data.path() / fx.app().context().identifier / "install-id";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 32u);
    EXPECT_EQ(kestrelvane::updater::update_cohort(fx.app(), env), cohort);
}

}  // namespace
