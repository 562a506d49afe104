/*
 * Tests probe_app_origin against a local TLS server signed by a throwaway CA. The probe sends one
 * HEAD for /manifest.json at the origin and follows up to ten redirects. Any final status below
 * 500 counts as reachable; a timeout, refused connection, untrusted or mismatched certificate, or
 * too many redirects does not. The test CA is trusted only when ProbeOptions carries it or
 * set_probe_test_ca_file is set.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/window/probe.hpp"
#include "testing/tls/tls_test_server.hpp"

namespace {

namespace window = kestrelvane::shell::window;
using kestrelvane::shell::nav_policy::NavPolicy;
using testing_tls::ReceivedRequest;

// Policy with only a loopback HTTPS origin on the given port; its second member is left empty.
NavPolicy policy_for(std::uint16_t port) {
    auto origin = support::url::parse("https://127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(origin.has_value());
    return NavPolicy{*origin, {}};
}

class Probe : public testing::Test {
protected:
    testing_tls::TempDir dir;
    testing_tls::TestPki pki = testing_tls::make_test_pki(dir.path(), {"IP:127.0.0.1"});

    // Default timeout plus the test CA, the only way these servers' certificates are trusted.
    window::ProbeOptions trusting() const { return {.timeout = window::PROBE_TIMEOUT, .test_ca_file = pki.ca_file}; }
};

class ProbeStatus : public Probe, public testing::WithParamInterface<std::pair<int, bool>> {};

// The boundary sits between 499 (reachable) and 500 (unreachable), and the body is ignored.
TEST_P(ProbeStatus, AnyStatusBelow500IsReachable) {
    const auto [status, reachable] = GetParam();
    testing_tls::TlsTestServer server(pki, [status](const ReceivedRequest&) {
        return testing_tls::http_response(status, {}, "ignored body");
    });
    EXPECT_EQ(window::probe_app_origin(policy_for(server.port()), trusting()), reachable) << status;
}

INSTANTIATE_TEST_SUITE_P(Statuses, ProbeStatus,
                         testing::Values(std::pair{200, true}, std::pair{204, true}, std::pair{304, true},
                                         std::pair{401, true}, std::pair{404, true}, std::pair{405, true},
                                         std::pair{499, true}, std::pair{500, false}, std::pair{503, false},
                                         std::pair{599, false}),
                         [](const auto& info) { return "status_" + std::to_string(info.param.first); });

TEST_F(Probe, SendsOneBareHeadForTheManifest) {
    testing_tls::TlsTestServer server(pki, [](const ReceivedRequest&) { return testing_tls::http_response(200); });
    ASSERT_TRUE(window::probe_app_origin(policy_for(server.port()), trusting()));

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[0].target, "/manifest.json");
    EXPECT_EQ(requests[0].header("Accept"), "*/*");
    EXPECT_FALSE(requests[0].header("User-Agent").has_value());
    EXPECT_TRUE(requests[0].body.empty());
}

// Path, query and fragment of the origin URL are dropped; the manifest resolves from the root.
TEST_F(Probe, ResolvesTheManifestAgainstTheOriginAlone) {
    testing_tls::TlsTestServer server(pki, [](const ReceivedRequest&) { return testing_tls::http_response(200); });
    auto origin = support::url::parse("https://127.0.0.1:" + std::to_string(server.port()) + "/app/page?x=1#y");
    ASSERT_TRUE(origin.has_value());
    ASSERT_TRUE(window::probe_app_origin(NavPolicy{*origin, {}}, trusting()));
    EXPECT_EQ(server.requests().at(0).target, "/manifest.json");
}

// Redirects to /hop/N until N reaches `hops`, then 200.
testing_tls::Handler redirect_chain(int hops) {
    // substr(5) skips "/hop/". With hops = 10 the server sees /manifest.json and /hop/1 to
    // /hop/10: 11 requests, the last answered 200.
    return [hops](const ReceivedRequest& request) {
        int n = request.target == "/manifest.json" ? 0 : std::stoi(request.target.substr(5));
        if (n >= hops) return testing_tls::http_response(200);
        return testing_tls::http_response(302, {"Location: /hop/" + std::to_string(n + 1)});
    };
}

// Each redirect is followed with HEAD too.
TEST_F(Probe, FollowsTenRedirectsAsHead) {
    testing_tls::TlsTestServer server(pki, redirect_chain(10));
    EXPECT_TRUE(window::probe_app_origin(policy_for(server.port()), trusting()));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 11u);
    for (const auto& request : requests) EXPECT_EQ(request.method, "HEAD") << request.target;
}

// Eleven redirects would need a twelfth request; the probe stops first and says unreachable.
TEST_F(Probe, AnEleventhRedirectIsUnreachable) {
    testing_tls::TlsTestServer server(pki, redirect_chain(11));
    EXPECT_FALSE(window::probe_app_origin(policy_for(server.port()), trusting()));
}

// A loop back to the same target is cut off by the redirect limit after 11 requests.
TEST_F(Probe, ARedirectLoopIsUnreachable) {
    testing_tls::TlsTestServer server(pki, [](const ReceivedRequest&) {
        return testing_tls::http_response(301, {"Location: /manifest.json"});
    });
    EXPECT_FALSE(window::probe_app_origin(policy_for(server.port()), trusting()));
    EXPECT_EQ(server.requests().size(), 11u);
}

// A listener that never answers, with a 200 ms limit so the test stays short.
TEST_F(Probe, NoAnswerWithinTheTimeLimitIsUnreachable) {
    testing_tls::SilentListener silent;
    auto options = trusting();
    options.timeout = std::chrono::milliseconds(200);
    EXPECT_FALSE(window::probe_app_origin(policy_for(silent.port()), options));
}

// Both default-built options and the overload without options leave out the test CA.
TEST_F(Probe, TrustsOnlyTheBuiltInRootsByDefault) {
    testing_tls::TlsTestServer server(pki, [](const ReceivedRequest&) { return testing_tls::http_response(200); });
    window::ProbeOptions builtin_roots;
    EXPECT_FALSE(window::probe_app_origin(policy_for(server.port()), builtin_roots));
    EXPECT_FALSE(window::probe_app_origin(policy_for(server.port())));
}

// Trusting the CA is not enough; a certificate for elsewhere.test fails for 127.0.0.1.
TEST_F(Probe, ACertificateForAnotherHostIsUnreachable) {
    testing_tls::TempDir other_dir;
    auto other = testing_tls::make_test_pki(other_dir.path(), {"DNS:elsewhere.test"});
    testing_tls::TlsTestServer server(other, [](const ReceivedRequest&) { return testing_tls::http_response(200); });
    EXPECT_FALSE(window::probe_app_origin(policy_for(server.port()),
                                          {.timeout = window::PROBE_TIMEOUT, .test_ca_file = other.ca_file}));
}

// The hook applies to the default call only while set; here a 404 counts as reachable with it set
// and fails after reset. The default timeout is 4000 ms.
TEST_F(Probe, TheTestHookReachesTheDefaultProbe) {
    testing_tls::TlsTestServer server(pki, [](const ReceivedRequest&) { return testing_tls::http_response(404); });
    window::set_probe_test_ca_file(pki.ca_file);
    const bool with_hook = window::probe_app_origin(policy_for(server.port()));
    window::set_probe_test_ca_file(std::nullopt);
    const bool after_reset = window::probe_app_origin(policy_for(server.port()));
    EXPECT_TRUE(with_hook);
    EXPECT_FALSE(after_reset);
    EXPECT_EQ(window::default_probe_options().timeout, std::chrono::milliseconds(4000));
}

// The listener's port is taken, then freed when its scope ends, so the probe's connection is
// refused.
TEST_F(Probe, ARefusedConnectionIsUnreachable) {
    std::uint16_t port = 0;
    {
        testing_tls::SilentListener closed;
        port = closed.port();
    }
    EXPECT_FALSE(window::probe_app_origin(policy_for(port), trusting()));
}

}  // namespace
