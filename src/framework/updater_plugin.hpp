#pragma once

// Plug-in "updater": the self-update facility. Its settings come from the
// context ({"endpoints": [...], "pubkey": "...", "windows": {"installMode":
// "..."}}); the work is done by an UpdateService (a real client, or a fake).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/plugin.hpp"
#include "os/installer.hpp"
#include "support/error.hpp"

namespace framework {

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;        // base64 of a minisign public-key file
    std::string install_mode;  // e.g. "passive"
};

// One check: where to ask, from which version, and which offer to take.
struct UpdateRequest {
    std::vector<std::string> endpoints;
    std::string current_version;
    std::function<bool(const std::string& current, const std::string& offered)> accept;
};

struct FoundUpdate {
    std::string version;
    std::string current_version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string target;  // the platform key used
    std::string download_url;
    std::string signature;
    nlohmann::json raw;  // the whole feed answer
};

// Receives each downloaded chunk's length and the announced total length.
using DownloadProgress = std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)>;

class UpdateService {
public:
    virtual ~UpdateService() = default;
    virtual support::Result<std::optional<FoundUpdate>> check(const UpdateRequest& request) = 0;
    // The downloaded installer on disk, its signature verified with the key.
    // Its private folder goes when the file does.
    virtual support::Result<os::InstallerFile> download(const FoundUpdate& update, const std::string& pubkey,
                                                        const DownloadProgress& progress) = 0;
    // Runs the installer; success only when it ended well.
    virtual support::Result<void> install(const FoundUpdate& update, const os::InstallerFile& installer,
                                          const UpdaterSettings& settings) = 0;
    // Removes what installers of earlier runs left behind once they have
    // ended; once at start, when the plug-in is initialised.
    virtual void remove_left_installers() {}

    // As `download`; `on_downloaded` runs once the body has been received,
    // before the signature is checked. Services that cannot tell the two
    // apart run it after `download` succeeds.
    virtual support::Result<os::InstallerFile> download_with_end_action(const FoundUpdate& update,
                                                                        const std::string& pubkey,
                                                                        const DownloadProgress& progress,
                                                                        const std::function<void()>& on_downloaded) {
        auto installer = download(update, pubkey, progress);
        if (installer && on_downloaded) on_downloaded();
        return installer;
    }
};

support::Result<UpdaterSettings> read_updater_settings(const nlohmann::json& settings);

class UpdaterPlugin final : public Plugin {
public:
    explicit UpdaterPlugin(std::shared_ptr<UpdateService> service) : service_(std::move(service)) {}

    std::string_view name() const override { return "updater"; }
    support::Result<void> initialize(const AppHandle& app, const nlohmann::json& settings) override;

    const UpdaterSettings& settings() const { return settings_; }
    UpdateService& service() const { return *service_; }

private:
    std::shared_ptr<UpdateService> service_;
    UpdaterSettings settings_;
};

}  // namespace framework
