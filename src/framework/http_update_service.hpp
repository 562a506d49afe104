#pragma once

// The real self-update service: asks the feed over HTTPS, reads the release
// manifest, downloads the installer, verifies its minisign signature and the
// signed version, and starts it.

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

// `{{name}}` and its percent-encoded form in `address` replaced.
std::string fill_endpoint(std::string address, const std::string& current_version, const std::string& target,
                          const std::string& arch, const std::string& installer_kind);

class HttpUpdateService final : public UpdateService {
public:
    HttpUpdateService(std::shared_ptr<support::http::Transport> transport, HttpUpdateOptions options);

    support::Result<std::optional<FoundUpdate>> check(const UpdateRequest& request) override;
    support::Result<std::string> download(const FoundUpdate& update, const std::string& pubkey,
                                          const DownloadProgress& progress) override;
    support::Result<std::string> download_with_end_action(const FoundUpdate& update, const std::string& pubkey,
                                                          const DownloadProgress& progress,
                                                          const std::function<void()>& on_downloaded) override;
    support::Result<void> install(const FoundUpdate& update, const std::string& installer,
                                  const UpdaterSettings& settings) override;

private:
    std::shared_ptr<support::http::Transport> transport_;
    HttpUpdateOptions options_;
};

// The downloaded bytes checked against the update's signature under the
// configured key (both base64), then the signed version against the offer.
support::Result<void> verify_update(const FoundUpdate& update, std::string_view installer, const std::string& pubkey);

}  // namespace framework
