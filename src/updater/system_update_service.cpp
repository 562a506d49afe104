/*
 * Builds the program's self-update service from two curl HTTP transports, one for the feed and one
 * for downloads, and the default update options. When either transport cannot be made, it returns
 * instead a service whose check, download and install each return that creation error. Every path
 * therefore hands back a usable service, and a transport failure shows up at the caller's first
 * call.
 */
#include "updater/system_update_service.hpp"

#include "framework/http_update_service.hpp"
#include "os/process.hpp"

namespace kestrelvane::updater {

namespace {

class BrokenUpdateService final : public framework::UpdateService {
public:
    // The error is held by value and copied into every result, so repeated calls keep reporting
    // the same failure.
    explicit BrokenUpdateService(support::Error error) : error_(std::move(error)) {}
    support::Result<std::optional<framework::FoundUpdate>> check(const framework::UpdateRequest&) override {
        return std::unexpected(error_);
    }
    support::Result<os::InstallerFile> download(const framework::FoundUpdate&, const std::string&,
                                                const framework::DownloadProgress&) override {
        return std::unexpected(error_);
    }
    support::Result<void> install(const framework::FoundUpdate&, const os::InstallerFile&,
                                  const framework::UpdaterSettings&) override {
        return std::unexpected(error_);
    }

private:
    support::Error error_;
};

}  // namespace

std::shared_ptr<framework::UpdateService> system_update_service() {
    auto feed = support::http::make_curl_transport(framework::feed_client_options());
    // The feed transport is tried first; when it fails, the download transport is never attempted
    // and only the feed's error is reported.
    if (!feed) return std::make_shared<BrokenUpdateService>(feed.error());
    auto download = support::http::make_curl_transport(framework::download_client_options());
    if (!download) return std::make_shared<BrokenUpdateService>(download.error());

    auto options = framework::default_update_options();
    auto arguments = os::process_arguments();
    // The first start argument is dropped and the rest replace installer_arguments. With exactly
    // one argument the list becomes empty; with none, the defaults stay.
    if (!arguments.empty()) options.installer_arguments.assign(arguments.begin() + 1, arguments.end());
    return std::make_shared<framework::HttpUpdateService>(std::move(*feed), std::move(*download), std::move(options));
}

}  // namespace kestrelvane::updater
