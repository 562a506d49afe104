#pragma once

// The update flows of a headless application against loopback HTTPS with a
// test CA: a feed that offers installers signed with a real minisign key,
// served by the real self-update service with the client bounds a test
// chooses.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/http_update_service.hpp"
#include "minisign_fixture.hpp"
#include "testing/tls/tls_test_server.hpp"
#include "updater_fixture.hpp"

namespace updatertest {

struct LoopbackUpdates {
    testing_tls::TempDir dir;
    testing_tls::TestPki pki = testing_tls::make_test_pki(dir.path(), {"IP:127.0.0.1"});
    MinisignKey key;
    std::filesystem::path temp_root = dir.path() / "tmp";  // where installers are written
    std::filesystem::path ran = dir.path() / "installer-ran";
    std::mutex mutex;
    std::string manifest = testing_tls::http_response(204);
    std::string installer = "#!/bin/sh\necho started > '" + ran.string() + "'\n";
    int download_status = 200;  // the installer is the body whatever the status
    testing_tls::TlsTestServer server{pki, [this](const testing_tls::ReceivedRequest& request) {
                                          std::lock_guard lock(mutex);
                                          if (request.target == "/download") {
                                              return testing_tls::http_response(download_status, {}, installer);
                                          }
                                          return manifest;
                                      }};
    std::unique_ptr<UpdaterApp> fx;

    // Trusts the test CA; a generous whole-request bound keeps a broken test
    // from hanging.
    support::http::ClientOptions client_options() const {
        support::http::ClientOptions options;
        options.https_only = true;
        options.ca_file = pki.ca_file;
        options.timeout = std::chrono::seconds(20);
        return options;
    }

    // The self-update service for linux/x86_64 on these two clients, writing
    // installers below `temp_root`; null when a client cannot be made.
    std::shared_ptr<framework::HttpUpdateService> make_service(const support::http::ClientOptions& feed_options,
                                                               const support::http::ClientOptions& download_options) {
        std::filesystem::create_directories(temp_root);
        auto feed = support::http::make_curl_transport(feed_options);
        auto download = support::http::make_curl_transport(download_options);
        if (!feed || !download) return nullptr;
        framework::HttpUpdateOptions update;
        update.target = "linux";
        update.arch = "x86_64";
        update.temp_root = temp_root;
        return std::make_shared<framework::HttpUpdateService>(std::move(*feed), std::move(*download), update);
    }

    // The application with the service on these client settings, each
    // request kind with its body ceiling.
    void start(support::http::ClientOptions options, std::uint64_t feed_limit = framework::FEED_BODY_LIMIT,
               std::uint64_t download_limit = framework::DOWNLOAD_BODY_LIMIT) {
        auto feed_options = options;
        feed_options.max_body_bytes = feed_limit;
        options.max_body_bytes = download_limit;
        auto service = make_service(feed_options, options);
        ASSERT_TRUE(service);
        const auto pubkey = key.pubkey_base64();
        // One application at a time: each takes the process's log while it lives.
        fx.reset();
        fx = std::make_unique<UpdaterApp>(service, [&](framework::AppContext& context) {
            context.plugin_settings["updater"]["pubkey"] = pubkey;
        });
        fx->env.feed_origin = server.url("");
    }

    // The feed offers `version`, its installer signed for `signed_version`.
    void offer(const std::string& version, const std::string& signed_version, bool required = false,
               std::string download_url = {}) {
        std::string signature;
        {
            std::lock_guard lock(mutex);
            signature = key.sign(installer, "timestamp:1\tversion:" + signed_version);
        }
        if (download_url.empty()) download_url = server.url("/download");
        support::Json body = {{"version", version},
                              {"required", required},
                              {"platforms", {{"linux-x86_64", {{"url", download_url}, {"signature", signature}}}}}};
        std::lock_guard lock(mutex);
        manifest = testing_tls::http_response(200, {"Content-Type: application/json"}, body.dump());
    }

    void set_installer(std::string content) {
        std::lock_guard lock(mutex);
        installer = std::move(content);
    }

    std::string feed_target() const {
        for (const auto& request : server.requests()) {
            if (request.target != "/download") return request.target;
        }
        return {};
    }

    bool installer_ran() const { return slurp(ran) == "started\n"; }

    // Everything left where installers are written.
    std::vector<std::string> left_behind() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp_root)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

}  // namespace updatertest
