#pragma once

// The check on request of the window menu: asks the feed and tells the page
// the outcome in one `updater:result`.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "framework/app_handle.hpp"
#include "support/json.hpp"
#include "updater/update_env.hpp"

namespace kestrelvane::updater {

inline constexpr std::string_view RESULT_EVENT = "updater:result";

struct UpToDate {
    std::string current_version;
};
struct UpdateAvailable {
    std::string current_version;
    std::string new_version;
    std::string release_notes_url;
    std::uint64_t download_size_bytes = 0;
};
struct CheckError {
    std::string message;
};
using UpdateCheckResult = std::variant<UpToDate, UpdateAvailable, CheckError>;

// {"status": ..., and the form's fields}, keys in ascending order.
support::Json to_json(const UpdateCheckResult& result);

// What the check finds; does not send anything.
UpdateCheckResult check_for_updates(const framework::AppHandle& app, const UpdaterEnv& env = system_updater_env());

// The task the menu spawns: the check, then `updater:result` to the page.
void check_for_updates_task(const framework::AppHandle& app, const UpdaterEnv& env);
// The same over the system environment.
void check_for_updates_task(const framework::AppHandle& app);

}  // namespace kestrelvane::updater
