// The update flows against a loopback HTTPS feed, with installers signed by
// the real minisign tool.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <mutex>

#include "framework/http_update_service.hpp"
#include "minisign_fixture.hpp"
#include "testing/tls/tls_test_server.hpp"
#include "updater/check_on_request.hpp"
#include "updater/install_id.hpp"
#include "updater/install_pending_update.hpp"
#include "updater/silent_update_check.hpp"
#include "updater/update_client.hpp"
#include "updater_fixture.hpp"

namespace {

using namespace kestrelvane::updater;
using kestrelvane::shell::mdm::UpdateChannel;
using testing_tls::http_response;

struct EndToEnd : testing::Test {
    testing_tls::TempDir dir;
    testing_tls::TestPki pki = testing_tls::make_test_pki(dir.path(), {"IP:127.0.0.1"});
    updatertest::MinisignKey key;
    std::filesystem::path fifo = dir.path() / "installer-started";
    std::string installer = "#!/bin/sh\necho started > '" + fifo.string() + "'\n";
    std::mutex mutex;
    std::string manifest = http_response(204);
    testing_tls::TlsTestServer server{pki, [this](const testing_tls::ReceivedRequest& request) {
                                          std::lock_guard lock(mutex);
                                          if (request.target == "/download") return http_response(200, {}, installer);
                                          return manifest;
                                      }};
    std::unique_ptr<updatertest::UpdaterApp> fx;

    void SetUp() override {
        support::http::ClientOptions options;
        options.https_only = true;
        options.ca_file = pki.ca_file;
        auto transport = support::http::make_curl_transport(options);
        ASSERT_TRUE(transport);
        framework::HttpUpdateOptions update;
        update.target = "linux";
        update.arch = "x86_64";
        update.temp_root = dir.path();
        auto service = std::make_shared<framework::HttpUpdateService>(
            std::shared_ptr<support::http::Transport>(std::move(*transport)), update);
        const auto pubkey = key.pubkey_base64();
        fx = std::make_unique<updatertest::UpdaterApp>(service, [&](framework::AppContext& context) {
            context.plugin_settings["updater"]["pubkey"] = pubkey;
        });
        fx->env.feed_origin = server.url("");
    }

    void offer(const std::string& version, const std::string& signed_version, bool required = false) {
        const auto signature = key.sign(installer, "timestamp:1\tversion:" + signed_version);
        support::Json body = {{"version", version},
                              {"required", required},
                              {"platforms", {{"linux-x86_64", {{"url", server.url("/download")}, {"signature", signature}}}}}};
        std::lock_guard lock(mutex);
        manifest = http_response(200, {"Content-Type: application/json"}, body.dump());
    }

    std::string feed_target() const {
        for (const auto& request : server.requests()) {
            if (request.target != "/download") return request.target;
        }
        return {};
    }

    void expect_installer_started() {
        std::ifstream started(fifo);
        std::string line;
        std::getline(started, line);
        EXPECT_EQ(line, "started");
    }
};

TEST_F(EndToEnd, CheckOnRequestAsksTheFeedWithChannelAndCohort) {
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fx->policy.update_channel = UpdateChannel::Beta;
    fx->random_fails = true;  // no id can be stored: cohort 99
    offer("v24.1.0", "24.1.0");
    check_for_updates_task(fx->app(), fx->env);
    EXPECT_EQ(feed_target(), "/linux-x86_64/24.0.2?channel=beta&cohort=99");
    ASSERT_EQ(fx->events().size(), 1u);
    EXPECT_EQ(fx->events()[0].payload.at("status"), "update_available");
    EXPECT_EQ(fx->events()[0].payload.at("new_version"), "24.1.0");
}

TEST_F(EndToEnd, InstallCommandVerifiesAndStartsTheInstaller) {
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    offer("24.1.0", "24.1.0");
    auto answer = install_pending_update(fx->app(), fx->env);
    ASSERT_TRUE(answer) << answer.error().message;
    expect_installer_started();
    EXPECT_EQ(fx->log(updatertest::Level::Info), (std::vector<std::string>{"Download complete; about to install"}));
    EXPECT_EQ(fx->events().back().payload.dump(), R"({"percent":100})");
}

TEST_F(EndToEnd, TamperedOfferIsNeverRun) {
    offer("24.1.1", "24.1.0");
    auto answer = install_pending_update(fx->app(), fx->env);
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().message.starts_with("The update was signed for version 24.1.0 but the update endpoint "
                                                   "announced version 24.1.1."));
    EXPECT_EQ(fx->log(updatertest::Level::Info), (std::vector<std::string>{"Download complete; about to install"}));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("update-")) << entry.path();
    }
}

TEST_F(EndToEnd, BackgroundPassInstallsRequiredUpdate) {
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    offer("24.1.0", "24.1.0", true);
    std::atomic<bool> pending{false};
    EXPECT_FALSE(silent_update_pass(fx->app(), pending, fx->env));
    expect_installer_started();
    EXPECT_TRUE(pending.load());
    EXPECT_EQ(fx->spans(), (std::vector<updatertest::Span>{{"install", "ok", "24.1.0", true}}));
    EXPECT_EQ(fx->log(updatertest::Level::Info)[0], "update found: v24.1.0 (required: true)");
}

}  // namespace
