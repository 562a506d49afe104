/*
 * Tests HttpUpdateService against a loopback HTTPS server. check fills the endpoint template,
 * fetches and parses the update manifest, and applies the request's accept rule.
 * download_with_end_action writes the artifact into a private folder, reports each chunk, calls
 * the end action, and then verifies a minisign signature whose comment may name a version. install
 * runs the installer with the configured arguments and waits for it. Feed is the shared server
 * fixture: its handler reads two canned answers under a mutex, so a test can change them while the
 * server runs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>

#include "framework/http_update_service.hpp"
#include "minisign_fixture.hpp"
#include "testing/file_mode.hpp"
#include "testing/tls/tls_test_server.hpp"

namespace {

using framework::FoundUpdate;
using framework::HttpUpdateService;
using framework::UpdateRequest;
using testing_tls::http_response;

// A feed on loopback HTTPS: the manifest at any path but /download, the
// artifact at /download.
struct Feed {
    testing_tls::TempDir dir;
    testing_tls::TestPki pki = testing_tls::make_test_pki(dir.path(), {"IP:127.0.0.1"});
    std::mutex mutex;
    // Until a test sets one, the manifest answer is a bodiless 204, which check reads as no
    // update.
    std::string manifest_response = http_response(204);
    std::string download_response;
    // The handler runs on the server's thread, so it picks its answer under the same mutex the
    // setters take.
    testing_tls::TlsTestServer server{pki, [this](const testing_tls::ReceivedRequest& request) {
                                          std::lock_guard lock(mutex);
                                          // Any target other than /download, including the
                                          // templated feed path, gets the manifest.
                                          return request.target == "/download" ? download_response
                                                                               : manifest_response;
                                      }};

    void answer_manifest(int status, const std::string& body) {
        std::lock_guard lock(mutex);
        manifest_response = http_response(status, {"Content-Type: application/json"}, body);
    }
    void answer_download(const std::string& raw) {
        std::lock_guard lock(mutex);
        download_response = raw;
    }

    // An empty temp_root falls back to dir, the folder installer_folders inspects.
    HttpUpdateService service(std::filesystem::path temp_root = {}) {
        support::http::ClientOptions options;
        // https_only refuses plain http, and ca_file makes the test CA the only trusted root.
        options.https_only = true;
        options.ca_file = pki.ca_file;
        options.timeout = std::chrono::seconds(20);  // keeps a broken test from hanging
        auto transport = support::http::make_curl_transport(options);
        EXPECT_TRUE(transport);
        framework::HttpUpdateOptions update;
        update.target = "linux";
        update.arch = "x86_64";
        update.temp_root = temp_root.empty() ? dir.path() : temp_root;
        update.installer_arguments = {"--passive"};
        // The same client is passed for both transport parameters.
        std::shared_ptr<support::http::Transport> shared(std::move(*transport));
        return HttpUpdateService(shared, shared, update);
    }

    // Installer folders left in the temporary root.
    std::vector<std::string> installer_folders() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const auto name = entry.path().filename().string();
            // The prefix filter skips the PKI files that also live in dir.
            if (name.starts_with("update-")) found.push_back(name);
        }
        return found;
    }

    UpdateRequest request(bool accept = true) {
        UpdateRequest r;
        // The placeholders are percent-encoded yet still filled, so the server sees
        // /linux-x86_64/24.0.2?cohort=37.
        r.endpoints = {server.url("/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D?cohort=37")};
        r.current_version = "24.0.2";
        // The rule ignores both versions and returns the fixed flag, letting a test force
        // acceptance or refusal.
        r.accept = [accept](const std::string&, const std::string&) { return accept; };
        return r;
    }
};

TEST(FillEndpoint, EncodedAndPlainPlaceholders) {
    // Encoded and plain placeholders are both replaced, and the version's + and control byte are
    // percent-encoded in the filled path.
    EXPECT_EQ(framework::fill_endpoint("https://h/%7B%7Btarget%7D%7D-{{arch}}/{{current_version}}/{{bundle_type}}",
                                       "1.0.0+b\x01", "linux", "x86_64", "unknown"),
              "https://h/linux-x86_64/1.0.0%2Bb%01/unknown");
}

TEST(HttpUpdateService, RequestsTheFilledAddressAsJson) {
    Feed feed;
    auto service = feed.service();
    auto found = service.check(feed.request());
    ASSERT_TRUE(found) << found.error().message;
    // check succeeds with an empty result instead of failing.
    EXPECT_FALSE(*found);  // 204
    const auto requests = feed.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/linux-x86_64/24.0.2?cohort=37");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    // Only the presence of User-Agent is checked, not its value.
    EXPECT_TRUE(requests[0].header("User-Agent").has_value());
}

TEST(HttpUpdateService, TopLevelDownloadWithLeadingV) {
    Feed feed;
    feed.answer_manifest(200, R"({"version":"v24.1.0","url":"https://d.example/a","signature":"c2ln",)"
                              R"("notes":"n","pub_date":"2026-01-02T03:04:05Z","required":true,"extra":1})");
    auto service = feed.service();
    auto found = service.check(feed.request());
    ASSERT_TRUE(found && *found) << (found ? "no update" : found.error().message);
    const FoundUpdate& update = **found;
    // The leading v from the manifest is stripped.
    EXPECT_EQ(update.version, "24.1.0");
    EXPECT_EQ(update.current_version, "24.0.2");
    EXPECT_EQ(update.download_url, "https://d.example/a");
    EXPECT_EQ(update.signature, "c2ln");
    EXPECT_EQ(update.notes, "n");
    // target joins the configured target and arch with a hyphen.
    EXPECT_EQ(update.target, "linux-x86_64");
    // Extra and unknown fields stay reachable through raw.
    EXPECT_EQ(update.raw.at("required"), true);
}

TEST(HttpUpdateService, PlatformSelection) {
    Feed feed;
    auto service = feed.service();
    // With a platforms object, the linux-x86_64 entry is picked from several, and name stands in
    // for version.
    feed.answer_manifest(200, R"({"name":"24.1.0","platforms":{"windows-x86_64":{"url":"https://w/","signature":"s"},)"
                              R"("linux-x86_64":{"url":"https://l/","signature":"t"}}})");
    auto found = service.check(feed.request());
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->download_url, "https://l/");

    feed.answer_manifest(200, R"({"version":"24.1.0","platforms":{"windows-x86_64":{"url":"https://w/","signature":"s"}}})");
    // A refusing rule yields no update rather than the missing-platform error, so the rule is
    // applied before the platform lookup.
    auto rejected = service.check(feed.request(false));
    ASSERT_TRUE(rejected);
    EXPECT_FALSE(*rejected);
    auto missing = service.check(feed.request(true));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message,
              "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response `platforms` object");
}

TEST(HttpUpdateService, FailingAnswers) {
    struct Case {
        int status;
        std::string body;
        std::string error;  // empty: any text
    };
    // An empty error means only non-empty text is checked, as for bad JSON, a duplicate version
    // key, both version and name, no version, a two-part version or an unparsable pub_date.
    for (const auto& c : {
             Case{500, "{}", "Could not fetch a valid release JSON from the remote"},
             Case{404, "", "Could not fetch a valid release JSON from the remote"},
             Case{200, "not json", ""},
             Case{200, R"({"version":"24.1.0","version":"24.1.1","url":"https://a/","signature":"s"})", ""},
             Case{200, R"({"version":"24.1.0","name":"24.1.0","url":"https://a/","signature":"s"})", ""},
             Case{200, R"({"url":"https://a/","signature":"s"})", ""},
             Case{200, R"({"version":"24.1","url":"https://a/","signature":"s"})", ""},
             Case{200, R"({"version":"24.1.0","pub_date":"yesterday","url":"https://a/","signature":"s"})", ""},
             Case{200, R"({"version":"24.1.0","signature":"s"})", "the `url` field was not set on the updater response"},
             Case{200, R"({"version":"24.1.0","url":"https://a/"})",
                  "the `signature` field was not set on the updater response"},
         }) {
        Feed feed;
        feed.answer_manifest(c.status, c.body);
        auto service = feed.service();
        auto found = service.check(feed.request());
        ASSERT_FALSE(found) << c.body;
        if (!c.error.empty()) {
            EXPECT_EQ(found.error().message, c.error) << c.body;
        }
        // Every failure, whatever its cause, must carry some text.
        EXPECT_FALSE(found.error().message.empty());
    }
}

TEST(HttpUpdateService, AFailedStatusIsNoAnswerWhateverItsBody) {
    Feed feed;
    auto service = feed.service();
    // A failed status ends the check with the fixed text even when the body never finishes: one
    // never ends, and the other announces 2^32 bytes and stalls.
    for (auto answer : {testing_tls::endless_chunked(500),
                        testing_tls::stall_after(http_response(503, {"Content-Length: 4294967296"}))}) {
        testing_tls::TlsTestServer failing(feed.pki, answer);
        auto request = feed.request();
        request.endpoints = {failing.url("/feed")};
        auto found = service.check(request);
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error().message, "Could not fetch a valid release JSON from the remote");
    }
}

TEST(HttpUpdateService, NoAnswerIsTheClientsError) {
    Feed feed;
    auto service = feed.service();
    auto request = feed.request();
    // Nothing listens on loopback port 1 here, so the connection fails and the client's own text
    // is passed through.
    request.endpoints = {"https://127.0.0.1:1/x"};
    auto found = service.check(request);
    ASSERT_FALSE(found);
    EXPECT_FALSE(found.error().message.empty());
}

struct DownloadFixture : testing::Test {
    Feed feed;
    updatertest::MinisignKey key;
    std::string artifact = std::string(100000, 'a') + "end";

    // Builds the offer a download works from; only version, url and signature are set.
    FoundUpdate update(const std::string& version, const std::string& signature) {
        FoundUpdate u;
        u.version = version;
        u.download_url = feed.server.url("/download");
        u.signature = signature;
        return u;
    }
};

TEST_F(DownloadFixture, WritesToAPrivateFolderReportsChunksThenEndThenVerifies) {
    feed.answer_download(http_response(200, {}, artifact));
    auto service = feed.service();
    std::uint64_t sum = 0;
    std::optional<std::uint64_t> total;
    int ends = 0;
    std::filesystem::path folder;
    {
        auto installer = service.download_with_end_action(
            update("24.1.0", key.sign(artifact, "timestamp:1\tversion:v24.1.0")), key.pubkey_base64(),
            [&](std::uint64_t chunk, std::optional<std::uint64_t> announced) {
                // A chunk arriving after the end action would fail here, so the end action must
                // follow all chunks.
                EXPECT_EQ(ends, 0);
                sum += chunk;
                total = announced;
            },
            [&] { ++ends; });
        ASSERT_TRUE(installer) << installer.error().message;
        folder = installer->folder();
        EXPECT_EQ(installer->path(), folder / "update-24.1.0");
        EXPECT_EQ(folder.parent_path(), feed.dir.path());
        EXPECT_EQ(updatertest::slurp(installer->path()), artifact);
        // Both the folder and the file are created with mode 0700, so only the owner can reach the
        // installer.
        EXPECT_EQ(testing_files::mode_bits(folder), 0700u);
        EXPECT_EQ(testing_files::mode_bits(installer->path()), 0700u);
    }
    // Leaving the installer object's scope removes its folder.
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(sum, artifact.size());
    // The announced total comes from the response's length, the same as the body size.
    EXPECT_EQ(total, artifact.size());
    EXPECT_EQ(ends, 1);
    // The download asks for application/octet-stream, where the manifest request asked for JSON.
    EXPECT_EQ(feed.server.requests().back().header("Accept"), "application/octet-stream");
}

TEST_F(DownloadFixture, VerificationFailuresStopAfterTheEndAction) {
    struct Case {
        const char* name;
        std::string signature;
        std::string body;
        std::string error;
    };
    // A valid signature whose comment names 24.1.0 without a leading v.
    const std::string good = key.sign(artifact, "version:24.1.0");
    const std::vector<Case> cases = {
        {"tampered_body", good, artifact + "x", ""},
        {"signed_other_version", key.sign(artifact, "timestamp:1\tversion:24.1.0"), artifact,
         "The update was signed for version 24.1.0 but the update endpoint announced version 24.1.1. The endpoint "
         "response may have been tampered with to force installing a different release."},
        {"signature_not_base64", "%%%", artifact, ""},
        {"other_key", updatertest::MinisignKey().sign(artifact, "version:24.1.1"), artifact, ""},
    };
    for (const auto& c : cases) {
        feed.answer_download(http_response(200, {}, c.body));
        auto service = feed.service();
        int ends = 0;
        // Only signed_other_version is offered as 24.1.1, so its signed 24.1.0 mismatches;
        // other_key fails on the key itself.
        const auto version = std::string(c.name) == "signed_other_version" ? "24.1.1" : "24.1.0";
        auto bytes = service.download_with_end_action(update(version, c.signature), key.pubkey_base64(), {},
                                                      [&] { ++ends; });
        ASSERT_FALSE(bytes) << c.name;
        // The end action ran once in every case, since verification comes after it, and a failure
        // still leaves no folder behind.
        EXPECT_EQ(ends, 1) << c.name;
        EXPECT_TRUE(feed.installer_folders().empty()) << c.name;
        if (!c.error.empty()) {
            EXPECT_EQ(bytes.error().message, c.error);
        }
        if (std::string(c.name) == "signature_not_base64") {
            EXPECT_NE(bytes.error().message.find("base64"), std::string::npos) << bytes.error().message;
        }
    }
}

TEST_F(DownloadFixture, CommentWithoutVersionIsAccepted) {
    feed.answer_download(http_response(200, {}, artifact));
    auto service = feed.service();
    // With no version in the comment there is nothing to compare, so the download is accepted.
    EXPECT_TRUE(service.download(update("24.1.0", key.sign(artifact, "timestamp:1")), key.pubkey_base64(), {}));
}

TEST_F(DownloadFixture, FailedStatusFailsWithoutProgressOrTheEndAction) {
    for (int status : {404, 500}) {
        feed.answer_download(http_response(status, {}, std::string(5000, 'e')));
        auto service = feed.service();
        int ends = 0;
        int chunks = 0;
        auto bytes = service.download_with_end_action(
            update("24.1.0", "x"), key.pubkey_base64(), [&](std::uint64_t, std::optional<std::uint64_t>) { ++chunks; },
            [&] { ++ends; });
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error().message, "the update download answered with status " + std::to_string(status));
        // No chunk and no end action: a failed status is detected before the body is read.
        EXPECT_EQ(chunks, 0);
        EXPECT_EQ(ends, 0);
        EXPECT_TRUE(feed.installer_folders().empty());
    }
}

TEST(HttpUpdateServiceInstall, RunsTheInstallerWithItsArgumentsAndWaitsForIt) {
    Feed feed;
    testing_tls::TempDir temp;
    const auto ran = temp.path() / "ran";
    auto service = feed.service(temp.path());
    auto installer = os::InstallerFile::create(temp.path(), "update-24.1.0");
    ASSERT_TRUE(installer) << installer.error().message;
    // The script writes its own path and arguments to ran, so the configured --passive can be
    // checked.
    ASSERT_TRUE(installer->append("#!/bin/sh\necho \"$0 $@\" > '" + ran.string() + "'\n"));
    ASSERT_TRUE(installer->close());
    FoundUpdate u;
    u.version = "24.1.0";
    auto installed = service.install(u, *installer, {});
    ASSERT_TRUE(installed) << installed.error().message;
    // Written before the install returned: it waited for the installer.
    EXPECT_EQ(updatertest::slurp(ran), installer->path().string() + " --passive\n");
}

}  // namespace
