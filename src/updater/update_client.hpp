#pragma once

// The update client every update flow builds for one use: the framework's
// self-update service pointed at the feed with the channel and cohort, and
// the acceptance rule under the machine policy.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/app_handle.hpp"
#include "framework/updater_plugin.hpp"
#include "shell/mdm/mdm_policy.hpp"
#include "support/error.hpp"
#include "updater/update_env.hpp"

namespace kestrelvane::updater {

inline constexpr std::string_view FEED_PATH_TEMPLATE = "/{{target}}-{{arch}}/{{current_version}}";
inline constexpr std::string_view INSECURE_ENDPOINT =
    "The configured updater endpoint must use a secure protocol like `https`.";

class UpdateClient {
public:
    UpdateClient(std::shared_ptr<framework::UpdaterPlugin> plugin, framework::UpdateRequest request);

    // No update, the found update, or the service's failure text.
    support::Result<std::optional<framework::FoundUpdate>> check() const;

    // Downloads (reporting each chunk's length and the announced total),
    // runs `on_downloaded` at the end of the body, verifies, installs.
    support::Result<void> download_and_install(const framework::FoundUpdate& update,
                                               const framework::DownloadProgress& on_chunk,
                                               const std::function<void()>& on_downloaded) const;

    const framework::UpdateRequest& request() const { return request_; }

private:
    std::shared_ptr<framework::UpdaterPlugin> plugin_;
    framework::UpdateRequest request_;
};

// "channel=beta&" on the beta channel only, then "cohort=" and the cohort.
std::string feed_query(shell::mdm::UpdateChannel channel, std::uint8_t cohort);

// origin + the path template + "?" + the query.
std::string feed_address(std::string_view origin, shell::mdm::UpdateChannel channel, std::uint8_t cohort);

// A new client on the feed, built afresh on every call.
support::Result<UpdateClient> build_updater(const framework::AppHandle& app, const UpdaterEnv& env = system_updater_env());

}  // namespace kestrelvane::updater
