/*
 * Turns download chunks into whole-percent progress events. progress_reporter keeps a running byte
 * count per download, and report_download_progress converts it to a percentage. An atomic last
 * percent held by the environment suppresses repeats, so an event is sent only when the percentage
 * changes.
 */
#include "updater/download_progress.hpp"

#include <algorithm>
#include <limits>
#include <memory>

namespace kestrelvane::updater {

std::uint64_t download_percent(std::uint64_t downloaded, std::uint64_t total) {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    // Saturates instead of overflowing, and the result is clamped to 100 below; for example, 512
    // of 2048 bytes gives 51200 / 2048 = 25.
    const std::uint64_t scaled = downloaded > max / 100 ? max : downloaded * 100;
    return std::min<std::uint64_t>(scaled / total, 100);
}

void report_download_progress(const framework::AppHandle& app, std::uint64_t downloaded,
                              std::optional<std::uint64_t> total, const UpdaterEnv& env) {
    // No total or a zero total sends nothing, which also keeps download_percent from dividing by
    // zero.
    if (!total || *total == 0) return;
    const auto percent = download_percent(downloaded, *total);
    // Stores the new value and returns the old one in a single atomic step; the stored value is
    // shared through the environment by every download.
    const auto previous = env.last_progress_percent->exchange(percent);
    if (previous == percent) return;
    env.emit(app, PROGRESS_EVENT, support::Json{{"percent", percent}});
}

framework::DownloadProgress progress_reporter(const framework::AppHandle& app, const UpdaterEnv& env) {
    // Shared, so every copy of the returned callable adds to the same count.
    auto downloaded = std::make_shared<std::uint64_t>(0);
    return [app, env, downloaded](std::uint64_t chunk, std::optional<std::uint64_t> total) {
        *downloaded += chunk;
        report_download_progress(app, *downloaded, total, env);
    };
}

}  // namespace kestrelvane::updater
