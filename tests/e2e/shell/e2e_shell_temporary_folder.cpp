// The real start-up with a TMPDIR that cannot be used (a missing folder, a
// file, a relative path), with the network guard still to compile and with
// it kept: the program says so and uses /tmp, the guard holds and the
// hosted page loads. The page itself asks for the guarded host and for a
// control host, then reports to the hosted application that it ran.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/build_settings.hpp"
#include "harness/e2e.hpp"
#include "harness/loopback_listener.hpp"
#include "shell/telemetry/loopback_collector.hpp"
#include "shell_e2e.hpp"
#include "testing/locations.hpp"
#include "testing/scoped_env.hpp"
#include "testing/tls/tls_test_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kOrigin(kestrelvane::config::APP_ORIGIN);
// Generous for a first start on a loaded machine, which compiles the guard.
constexpr auto kPageLimit = 40s;
constexpr auto kEndLimit = 20s;

std::string host_of_origin() { return kOrigin.substr(kOrigin.find("://") + 3); }

// Asks for the guarded host and a control host, then says it ran. Over
// https, as http from this page would be refused as mixed content.
std::string hosted_page(std::uint16_t guarded_port, std::uint16_t control_port) {
    return fmt::format(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>hosted</title><script>
(async () => {{
  for (const url of ["https://app.localhost:{}/probe", "https://127.0.0.1:{}/control"]) {{
    try {{ await fetch(url, {{ mode: "no-cors", cache: "no-store" }}); }} catch (error) {{}}
  }}
  await fetch("/report", {{ cache: "no-store" }});
}})();
</script></head><body>hosted</body></html>)",
                       guarded_port, control_port);
}

// One sandbox, hosted application and pair of listeners for every start.
class Place {
public:
    Place()
        : pki_(testing_tls::make_test_pki(sandbox_.root(), {"DNS:" + host_of_origin()})),
          page_(hosted_page(guarded_.port(), control_.port())) {
        shell_e2e::redirect_host_to_loopback(host_of_origin(), pki_.ca_file, sandbox_.root());
        hosted_ = std::make_unique<shell_e2e::HostedApp>(pki_, [this](const std::string& method, const std::string& target) {
            if (target == "/manifest.json") {
                return testing_tls::http_response(200, {"Content-Type: application/json"}, method == "HEAD" ? "" : "{}");
            }
            if (target == "/") return testing_tls::http_response(200, {"Content-Type: text/html; charset=utf-8"}, page_);
            if (target.starts_with("/report")) return testing_tls::http_response(200, {"Content-Type: text/plain"}, "ok");
            return testing_tls::http_response(404, {"Content-Type: text/plain"}, "not here");
        });
        ::unsetenv("KV_CAPTURE_V2_ENABLED");
        ::setenv("OTEL_EXPORTER_OTLP_ENDPOINT", collector_.url("/v1/traces").c_str(), 1);
        ::setenv("KV_TEST_CA_FILE", pki_.ca_file.c_str(), 1);
        // Started from the home folder, where a relative TMPDIR names nothing.
        fs::current_path(sandbox_.root() / "home");
    }
    ~Place() { fs::current_path(started_in_); }

    const fs::path& root() const { return sandbox_.root(); }
    const e2e::LoopbackListener& guarded() const { return guarded_; }
    const e2e::LoopbackListener& control() const { return control_; }

    std::size_t reports() const {
        std::size_t found = 0;
        for (const auto& request : hosted_->requests()) found += request.starts_with("GET /report") ? 1 : 0;
        return found;
    }

private:
    const fs::path started_in_ = fs::current_path();
    shell_e2e::Sandbox sandbox_;
    testing_tls::TestPki pki_;
    e2e::LoopbackListener guarded_;
    e2e::LoopbackListener control_;
    std::string page_;
    telemetry_test::LoopbackCollector collector_;
    std::unique_ptr<shell_e2e::HostedApp> hosted_;
};

// Made by the first start, gone with the program's tests.
class Shared final : public testing::Environment {
public:
    static Place& place() {
        if (!place_) place_ = std::make_unique<Place>();
        return *place_;
    }
    void TearDown() override { place_.reset(); }

private:
    static inline std::unique_ptr<Place> place_;
};
[[maybe_unused]] testing::Environment* const shared = testing::AddGlobalTestEnvironment(new Shared);

Place& place() { return Shared::place(); }

// What one start showed.
struct Start {
    bool page_ran = false;  // the hosted page reported
    int guarded_connections = 0;
    int control_connections = 0;
    std::optional<int> status;  // once ended with SIGTERM
    std::string said;           // its standard output and error
};

// Starts the program with this environment, and ends it once its page has
// reported or the limit passed.
Start start_program(const std::string& name) {
    Start start;
    const std::size_t reports = place().reports();
    const int guarded = place().guarded().connections();
    const int control = place().control().connections();
    const fs::path output = place().root() / (name + ".out");
    const fs::path errors = place().root() / (name + ".err");
    const pid_t program =
        shell_e2e::spawn({test_locations::shell_trusting_test_ca()}, {.output = output, .errors = errors});
    if (program <= 0) return start;
    start.page_ran = shell_e2e::poll_until([&] { return place().reports() > reports || shell_e2e::exited(program); },
                                           kPageLimit) &&
                     place().reports() > reports;
    start.guarded_connections = place().guarded().connections() - guarded;
    start.control_connections = place().control().connections() - control;
    ::kill(program, SIGTERM);
    start.status = shell_e2e::wait_exit_for(program, kEndLimit);
    if (!start.status) {
        ::kill(program, SIGKILL);
        (void)shell_e2e::wait_exit_for(program, kEndLimit);
    }
    start.said = shell_e2e::read_text(output) + shell_e2e::read_text(errors);
    return start;
}

fs::path kept_list_folder(const fs::path& cache) { return cache / "com.kestrelvane.desktop" / "content-filters"; }

// A cache folder where a sound start has compiled and kept the guard.
const fs::path& kept_cache() {
    static const fs::path cache = [] {
        const fs::path folder = place().root() / "cache-kept";
        testing_env::ScopedEnv home("XDG_CACHE_HOME", folder.string());
        const Start first = start_program("keeping");
        EXPECT_TRUE(first.page_ran) << first.said;
        // Recorded beside the page's load: a start before that compiles again.
        EXPECT_TRUE(shell_e2e::poll_until(
            [&] {
                std::error_code error;
                for (fs::directory_iterator entry(kept_list_folder(folder), error), end; !error && entry != end;
                     entry.increment(error)) {
                    if (entry->path().extension() == ".sha256") return true;
                }
                return false;
            },
            kEndLimit))
            << "the guard was not kept";
        return folder;
    }();
    return cache;
}

enum class Cache { Fresh, Kept };

struct Row {
    std::string name;
    // The TMPDIR value, made beneath the sandbox's root as the row needs.
    std::function<std::string(const fs::path& root)> value;
    std::string reason;
    Cache cache;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::vector<Row> rows() {
    const auto missing = [](const fs::path& root) { return (root / "no-such-folder").string(); };
    const auto file = [](const fs::path& root) {
        std::ofstream(root / "a-file") << "not a folder";
        return (root / "a-file").string();
    };
    const auto relative = [](const fs::path&) { return std::string("tmp"); };
    std::vector<Row> table;
    for (const auto& [cache, kind] : {std::pair{Cache::Fresh, "Fresh"}, std::pair{Cache::Kept, "Kept"}}) {
        table.push_back({std::string("MissingFolder") + kind, missing, "no such folder", cache});
        table.push_back({std::string("AFile") + kind, file, "not a folder", cache});
        table.push_back({std::string("RelativePath") + kind, relative, "not an absolute path", cache});
    }
    return table;
}

class UnusableTemporaryFolder : public testing::TestWithParam<Row> {};

TEST_P(UnusableTemporaryFolder, TheProgramUsesTmpTheGuardHoldsAndThePageLoads) {
    e2e::Watchdog watchdog(e2e::kTimeLimit + 40s);
    const Row& row = GetParam();
    const fs::path cache = row.cache == Cache::Kept ? kept_cache() : place().root() / ("cache-" + row.name);
    ASSERT_FALSE(HasFailure());
    const fs::path list_folder = kept_list_folder(cache);
    const auto kept_at = [&]() -> std::optional<fs::file_time_type> {
        for (const auto& entry : fs::directory_iterator(list_folder)) {
            if (entry.path().filename().string().starts_with("ContentRuleList-")) return entry.last_write_time();
        }
        return std::nullopt;
    };
    const auto kept_before = row.cache == Cache::Kept ? kept_at() : std::nullopt;
    ASSERT_EQ(kept_before.has_value(), row.cache == Cache::Kept);

    const std::string value = row.value(place().root());
    Start start;
    {
        testing_env::ScopedEnv tmpdir("TMPDIR", value);
        testing_env::ScopedEnv home("XDG_CACHE_HOME", cache.string());
        start = start_program(row.name);
    }
    const std::string warning =
        "the temporary folder TMPDIR=\"" + value + "\" cannot be used (" + row.reason + "); using /tmp for this run";
    std::printf("%s: page %s, %zu warning(s), %zu 'pages are not loaded'\n", row.name.c_str(),
                start.page_ran ? "loaded" : "NOT loaded", shell_e2e::count(start.said, warning),
                shell_e2e::count(start.said, "pages are not loaded"));

    EXPECT_TRUE(start.page_ran) << start.said;
    EXPECT_EQ(start.guarded_connections, 0) << "a request for the guarded host reached the network";
    EXPECT_GE(start.control_connections, 1) << "the control request did not pass";
    EXPECT_EQ(start.status, 0) << start.said;
    EXPECT_EQ(shell_e2e::count(start.said, warning), 1u) << start.said;
    EXPECT_EQ(shell_e2e::count(start.said, "pages are not loaded"), 0u) << start.said;
    if (kept_before) {
        EXPECT_EQ(kept_at(), kept_before) << "the kept guard was compiled again";
    }
}

INSTANTIATE_TEST_SUITE_P(Values, UnusableTemporaryFolder, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
