#pragma once

// What the update flows take from the rest of the program: the machine
// policy, the data folder, randomness, build settings, the page channel and
// the span recorder. The program uses `system_updater_env`; tests build their
// own so nothing depends on the machine or on process-wide state.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app_handle.hpp"
#include "shell/mdm/mdm_policy.hpp"
#include "support/error.hpp"
#include "support/json.hpp"
#include "support/random.hpp"

namespace kestrelvane::updater {

inline constexpr std::string_view LOG_TARGET = "kestrelvane_desktop_lib::updater";
inline constexpr std::string_view MANAGED_BY_ORGANIZATION = "Updates are managed by your organization";

struct UpdaterEnv {
    std::function<const shell::mdm::MdmPolicy&()> policy;
    // The application data folder that holds `install-id`.
    std::function<support::Result<std::filesystem::path>(const framework::AppHandle&)> data_dir;
    std::function<std::unique_ptr<support::RandomSource>()> random;
    std::string feed_origin;        // https origin, no path, no final /
    std::string releases_page_url;  // no final /
    // Sends a desktop event to the page in `main`.
    std::function<void(const framework::AppHandle&, std::string_view name, support::Json payload)> emit;
    std::function<void(std::string_view stage, std::string_view result, std::optional<std::string_view> to_version,
                       bool required)>
        record_span;
    // The last download percentage computed; shared by every download.
    std::atomic<std::uint64_t>* last_progress_percent = nullptr;
};

// All bits set: no percentage computed yet.
inline constexpr std::uint64_t NO_PERCENT_YET = ~std::uint64_t{0};

// The process-wide memory of the last download percentage; never reset.
extern std::atomic<std::uint64_t> LAST_PROGRESS_PERCENT;

// MDM_POLICY, the system data folder and randomness, the build settings,
// `emit_desktop_event`, `record_update_span` and LAST_PROGRESS_PERCENT.
const UpdaterEnv& system_updater_env();

}  // namespace kestrelvane::updater
