/*
 * Builds a real application around the headless backend with a fake update service and a capturing
 * logger, then fills an UpdaterEnv whose callbacks reach back into the fixture. The policy, data
 * folder and random settings are read at each call, so a test may change them after construction.
 * Emitted events and recorded spans are stored under a mutex and handed out as copies.
 * found_update makes a feed answer whose current version is 24.0.2.
 */
#pragma once

// A headless application with the updater and dialog plug-ins, and an
// updater environment whose policy, data folder, randomness, page events and
// spans belong to the test.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/dialog_plugin.hpp"
#include "framework/headless/fake_services.hpp"
#include "framework/headless/headless_backend.hpp"
#include "framework/updater_plugin.hpp"
#include "support/log.hpp"
#include "support/random.hpp"
#include "testing/tls/test_pki.hpp"
#include "updater/update_env.hpp"
#include "shell/window/headless_shell.hpp"

namespace updatertest {

using namespace std::chrono_literals;
using Level = support::log::Level;
// The updater's log target; log() and log_count() look only at lines from it.
inline constexpr const char* kTarget = "kestrelvane_desktop_lib::updater";
// An https origin, so building the client succeeds unless a test replaces it.
inline constexpr const char* kFeedOrigin = "https://updates.example.test";
inline constexpr const char* kReleases = "https://releases.example.test/r";

// The same bytes every time, or a failure.
class FixedRandom final : public support::RandomSource {
public:
    explicit FixedRandom(std::uint8_t byte, bool fails = false) : byte_(byte), fails_(fails) {}
    // A failing source leaves out untouched. Otherwise each byte becomes byte_, so an id made from
    // it is the same in every run.
    support::Result<void> fill(std::span<std::uint8_t> out) override {
        if (fails_) return support::fail("no randomness");
        for (auto& b : out) b = byte_;
        return {};
    }

private:
    std::uint8_t byte_;
    bool fails_;
};

struct SentEvent {
    std::string name;
    support::Json payload;
};

// Mirrors the arguments of record_span, with the version copied out of its view. Defaulted
// equality lets tests compare whole vectors of spans.
struct Span {
    std::string stage;
    std::string result;
    std::optional<std::string> to_version;
    bool required;
    friend bool operator==(const Span&, const Span&) = default;
};

class UpdaterApp {
public:
    // `extend` adds to the builder (plug-ins, an invoke handler) before the build.
    explicit UpdaterApp(std::shared_ptr<framework::UpdateService> service = nullptr,
                        const std::function<void(framework::AppContext&)>& adjust = {},
                        const std::function<void(framework::Builder&)>& extend = {}) {
        // Without an injected service the fake is used, so tests steer checks and installs through
        // fake.
        if (!service) service = fake;
        // The logger is installed before the build so that messages from startup are captured too.
        support::log::install(logger);
        framework::Builder builder;
        builder.arguments({"/usr/bin/kestrelvane_desktop"})
            .worker_threads(2)
            .plugin(std::make_shared<framework::UpdaterPlugin>(std::move(service)))
            .plugin(std::make_shared<framework::DialogPlugin>());
        if (extend) extend(builder);
        auto context = shelltest::shell_context({});
        if (adjust) adjust(context);
        auto built = builder.build(std::move(context), backend);
        // No test can run without an application, so a failed build is reported and the process is
        // aborted.
        if (!built) {
            ADD_FAILURE() << built.error().message;
            std::abort();
        }
        app_.emplace(std::move(*built));
        app_->start();
        // Runs what start() queued, so the plug-ins are ready before the test begins.
        backend->run_pending();

        // Each callback captures this, so the fixture must outlive every use of env. The policy is
        // returned by reference and read afresh at each call.
        env.policy = [this]() -> const kestrelvane::shell::mdm::MdmPolicy& { return policy; };
        env.data_dir = [this](const framework::AppHandle&) -> support::Result<std::filesystem::path> {
            return data_dir;
        };
        // A new source is made at each call from the current random_byte and random_fails.
        env.random = [this]() -> std::unique_ptr<support::RandomSource> {
            return std::make_unique<FixedRandom>(random_byte, random_fails);
        };
        env.feed_origin = kFeedOrigin;
        env.releases_page_url = kReleases;
        // The lock pairs with the one in events() and spans(), so a test reading while the app
        // records always gets a whole copy.
        env.emit = [this](const framework::AppHandle&, std::string_view name, support::Json payload) {
            std::lock_guard lock(mutex_);
            events_.push_back({std::string(name), std::move(payload)});
        };
        env.record_span = [this](std::string_view stage, std::string_view result,
                                 std::optional<std::string_view> to_version, bool required) {
            std::lock_guard lock(mutex_);
            spans_.push_back({std::string(stage), std::string(result),
                              to_version ? std::optional<std::string>(std::string(*to_version)) : std::nullopt,
                              required});
        };
        // env points at a field of the fixture, which starts at NO_PERCENT_YET.
        env.last_progress_percent = &last_percent;
    }

    // The application is destroyed before the logger is removed, so anything logged during
    // shutdown still reaches the capturing logger.
    ~UpdaterApp() {
        app_.reset();
        support::log::install(nullptr);
    }

    const framework::AppHandle& app() const { return app_->handle(); }
    framework::App& application() { return *app_; }

    std::vector<SentEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<Span> spans() const {
        std::lock_guard lock(mutex_);
        return spans_;
    }
    std::vector<std::string> log(Level level) const {
        std::vector<std::string> found;
        for (const auto& line : logger->lines()) {
            if (line.level == level && line.target == kTarget) found.push_back(line.message);
        }
        return found;
    }
    // Counts updater lines at every level, so a test can show that nothing at all was logged.
    std::size_t log_count() const {
        std::size_t count = 0;
        for (const auto& line : logger->lines()) count += line.target == kTarget ? 1 : 0;
        return count;
    }

    testing_tls::TempDir temp;
    // Lies inside the temporary folder, which is declared first and so exists when this path is
    // initialised.
    std::filesystem::path data_dir = temp.path() / "data" / "com.example.app";
    kestrelvane::shell::mdm::MdmPolicy policy;
    std::uint8_t random_byte = 0x11;
    bool random_fails = false;
    std::atomic<std::uint64_t> last_percent{kestrelvane::updater::NO_PERCENT_YET};
    kestrelvane::updater::UpdaterEnv env;

    std::shared_ptr<framework::headless::HeadlessBackend> backend =
        std::make_shared<framework::headless::HeadlessBackend>();
    std::shared_ptr<framework::headless::FakeUpdateService> fake =
        std::make_shared<framework::headless::FakeUpdateService>();
    std::shared_ptr<framework::headless::CapturingLogger> logger =
        std::make_shared<framework::headless::CapturingLogger>();

private:
    std::optional<framework::App> app_;
    mutable std::mutex mutex_;
    std::vector<SentEvent> events_;
    std::vector<Span> spans_;
};

// Raw defaults to an empty object, so the update is not marked required unless a test passes a
// required flag.
inline framework::FoundUpdate found_update(std::string version, support::Json raw = support::Json::object()) {
    framework::FoundUpdate update;
    update.version = std::move(version);
    update.current_version = "24.0.2";
    update.target = "linux-x86_64";
    update.download_url = "https://downloads.example.test/app";
    update.signature = "sig";
    update.raw = std::move(raw);
    return update;
}

}  // namespace updatertest
