#pragma once

// The real self-update service: asks the feed over HTTPS, reads the release
// manifest, writes the installer to a private folder as it arrives, verifies
// the file's minisign signature and the signed version, and runs it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/updater_plugin.hpp"
#include "support/http_client.hpp"

namespace framework {

struct HttpUpdateOptions {
    std::string target;                      // "linux", "windows", ...
    std::string arch;                        // "x86_64", "aarch64", ...
    std::string installer_kind = "unknown";  // recorded by packaging
    std::filesystem::path temp_root;         // where installers are written
    std::vector<std::string> installer_arguments;
};

// The build target's platform names, the system temporary folder.
HttpUpdateOptions default_update_options();

// Bounds of every request of the service, so that no server can hold a
// check or a download for ever or fill memory or disk.
inline constexpr std::chrono::seconds UPDATE_CONNECT_TIMEOUT{30};
inline constexpr support::http::LowSpeedLimit UPDATE_LOW_SPEED{1024, std::chrono::seconds(60)};
inline constexpr std::uint64_t FEED_BODY_LIMIT = std::uint64_t{1} << 20;      // a manifest is a few KB
inline constexpr std::uint64_t DOWNLOAD_BODY_LIMIT = std::uint64_t{1} << 30;  // installers are far smaller
// A feed answer is small: one that trickles in just above the low-speed
// bound is ended here. A download has no such bound: a slow link may take long.
inline constexpr std::chrono::seconds FEED_TIMEOUT{120};

// HTTPS only, the system's roots, the bounds above for that kind of request.
support::http::ClientOptions feed_client_options();
support::http::ClientOptions download_client_options();

// `{{name}}` and its percent-encoded form in `address` replaced.
std::string fill_endpoint(std::string address, const std::string& current_version, const std::string& target,
                          const std::string& arch, const std::string& installer_kind);

class HttpUpdateService final : public UpdateService {
public:
    // `feed` asks the feed, `download` fetches installers: each with its own
    // body ceiling.
    HttpUpdateService(std::shared_ptr<support::http::Transport> feed, std::shared_ptr<support::http::Transport> download,
                      HttpUpdateOptions options);

    support::Result<std::optional<FoundUpdate>> check(const UpdateRequest& request) override;
    support::Result<os::InstallerFile> download(const FoundUpdate& update, const std::string& pubkey,
                                                const DownloadProgress& progress) override;
    support::Result<os::InstallerFile> download_with_end_action(const FoundUpdate& update, const std::string& pubkey,
                                                                const DownloadProgress& progress,
                                                                const std::function<void()>& on_downloaded) override;
    // Waits for the installer to end.
    support::Result<void> install(const FoundUpdate& update, const os::InstallerFile& installer,
                                  const UpdaterSettings& settings) override;
    void remove_left_installers() override;

private:
    std::shared_ptr<support::http::Transport> feed_;
    std::shared_ptr<support::http::Transport> download_;
    HttpUpdateOptions options_;
};

// The installer on disk checked against the update's signature under the
// configured key (both base64), then the signed version against the offer.
support::Result<void> verify_update(const FoundUpdate& update, const std::filesystem::path& installer,
                                    const std::string& pubkey);

}  // namespace framework
