/*
 * Checks whether the app origin answers by sending one HEAD for /manifest.json through a libcurl
 * transport built for that single call, and counts any status below 500 as reachable. Test roots
 * live in a process-wide atomic slot: set_probe_test_ca_file writes it, and default_probe_options
 * copies it into the options of every later default probe.
 */
#include "shell/window/probe.hpp"

#include <atomic>
#include <memory>

#include "support/http_client.hpp"

namespace kestrelvane::shell::window {

namespace {

std::atomic<std::shared_ptr<const std::filesystem::path>>& test_ca_slot() {
    // An atomic shared_ptr lets a test swap the path while probes on other threads read it, and a
    // reader keeps its copy alive after a swap.
    static std::atomic<std::shared_ptr<const std::filesystem::path>> slot;
    return slot;
}

}  // namespace

void set_probe_test_ca_file(std::optional<std::filesystem::path> ca_file) {
    // nullopt stores nullptr, so default_probe_options leaves test_ca_file empty and the built-in
    // roots apply again.
    test_ca_slot().store(ca_file ? std::make_shared<const std::filesystem::path>(std::move(*ca_file)) : nullptr);
}

ProbeOptions default_probe_options() {
    ProbeOptions options;
    if (auto ca_file = test_ca_slot().load()) options.test_ca_file = *ca_file;
    return options;
}

bool probe_app_origin(const nav_policy::NavPolicy& policy, const ProbeOptions& options) {
    auto target = support::url::parse("/manifest.json", policy.app_origin);
    if (!target) return false;

    support::http::ClientOptions client;
    client.timeout = options.timeout;
    client.max_redirects = PROBE_MAX_REDIRECTS;
    client.trust = support::http::TrustRoots::BuiltIn;
    client.ca_file = options.test_ca_file;
    auto transport = support::http::make_curl_transport(std::move(client));
    if (!transport) return false;

    auto response = (*transport)->send({support::http::Method::Head, std::string(target->href()), {}, {}});
    // No answer at all (resolution, TLS, time-out, redirect limit) is false; a 404 is true, a 503
    // false.
    return response && response->status < 500;
}

bool probe_app_origin(const nav_policy::NavPolicy& policy) {
    return probe_app_origin(policy, default_probe_options());
}

}  // namespace kestrelvane::shell::window
