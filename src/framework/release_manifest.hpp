#pragma once

// The release manifest an update feed answers with, and the choice of this
// platform's download in it.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/error.hpp"
#include "support/json.hpp"

namespace framework {

struct ReleaseDownload {
    std::string url;
    std::string signature;
};

struct FeedRelease {
    std::string version;  // printed semantic version, leading "v" removed
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::map<std::string, ReleaseDownload, std::less<>> platforms;
    std::optional<ReleaseDownload> download;  // top-level url and signature
};

// Reads the manifest from the parsed feed answer; other keys are ignored.
support::Result<FeedRelease> read_release_manifest(const support::Json& manifest);

// True for an RFC 3339 date-time, e.g. 2026-01-02T03:04:05.6Z.
bool is_rfc3339_date_time(std::string_view text);

// The platform key tried first that is present (the key with the installer
// kind is skipped when the kind is "unknown"), or the top-level download.
support::Result<std::pair<std::string, ReleaseDownload>> select_download(const FeedRelease& release,
                                                                         const std::string& target,
                                                                         const std::string& arch,
                                                                         const std::string& installer_kind);

}  // namespace framework
