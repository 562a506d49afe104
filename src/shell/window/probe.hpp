#pragma once

// The reachability probe: one HEAD for /manifest.json on the app origin.

#include <chrono>
#include <filesystem>
#include <optional>

#include "shell/nav_policy/nav_policy.hpp"

namespace kestrelvane::shell::window {

inline constexpr std::chrono::milliseconds PROBE_TIMEOUT{4000};
inline constexpr long PROBE_MAX_REDIRECTS = 10;

struct ProbeOptions {
    std::chrono::milliseconds timeout = PROBE_TIMEOUT;
    // A PEM file of roots trusted instead of the built-in public roots
    // (tests only).
    std::optional<std::filesystem::path> test_ca_file;
};

// Tests only: the roots every later probe with default options trusts
// instead of the built-in public roots; nullopt restores them. The shell
// itself never calls this.
void set_probe_test_ca_file(std::optional<std::filesystem::path> ca_file);

// PROBE_TIMEOUT, and the test roots when a test set them.
ProbeOptions default_probe_options();

// True when the origin answers with a status below 500; every failure to get
// an answer is false. Blocking, with a client of its own: threads for
// blocking work only.
bool probe_app_origin(const nav_policy::NavPolicy& policy, const ProbeOptions& options);
bool probe_app_origin(const nav_policy::NavPolicy& policy);

}  // namespace kestrelvane::shell::window
