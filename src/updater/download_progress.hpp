#pragma once

// Whole download percentages for the page, as `updater:progress`.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "framework/app_handle.hpp"
#include "framework/updater_plugin.hpp"
#include "updater/update_env.hpp"

namespace kestrelvane::updater {

inline constexpr std::string_view PROGRESS_EVENT = "updater:progress";

// downloaded × 100 (saturating) ÷ total, at most 100. `total` must not be 0.
std::uint64_t download_percent(std::uint64_t downloaded, std::uint64_t total);

// Sends {"percent": p} when the whole percentage differs from the last one
// computed by any download. Nothing without a non-zero total.
void report_download_progress(const framework::AppHandle& app, std::uint64_t downloaded,
                              std::optional<std::uint64_t> total, const UpdaterEnv& env = system_updater_env());

// The chunk action of one download: keeps the running byte count and reports
// it after each chunk.
framework::DownloadProgress progress_reporter(const framework::AppHandle& app, const UpdaterEnv& env);

}  // namespace kestrelvane::updater
