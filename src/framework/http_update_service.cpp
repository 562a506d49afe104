/*
 * Checks an update feed, then fetches, verifies and runs installers. check fills each endpoint
 * template with the running version and the platform, fetches it over the feed transport, reads
 * the release manifest and, when the request's accept callback approves the version, picks the
 * matching download. download_with_end_action streams that download into an os::InstallerFile and
 * closes it. verify_update then checks the file's minisign signature under the base64 public key
 * and compares the signed version with the announced one. install runs the verified file with the
 * install-mode arguments followed by the configured ones.
 */
#include "framework/http_update_service.hpp"

#include <cstdio>

#include "framework/minisign.hpp"
#include "framework/release_manifest.hpp"
#include "os/installer.hpp"
#include "support/base64.hpp"
#include "support/json_read.hpp"
#include "support/log.hpp"
#include "support/replace_all.hpp"
#include "support/semver.hpp"
#include "support/stop_scope.hpp"
#include "support/url/url.hpp"

namespace framework {

namespace {

constexpr std::string_view kLogTarget = "framework::updater";
constexpr std::string_view kUserAgent = "framework-updater/1.0";

// Control characters, "+" and every non-ASCII byte percent-encoded.
std::string encode_version(std::string_view version) {
    // Each escaped byte becomes three characters, %XX in upper-case hex, which with the terminator
    // fill the four-byte buffer. For example "1.0.0+build" gives "1.0.0%2Bbuild", while letters,
    // digits, dots and dashes pass unchanged.
    std::string out;
    for (unsigned char c : version) {
        if (c < 0x20 || c == 0x7f || c == '+' || c >= 0x80) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Strips every leading v, not just one: "vv2.1.0" becomes "2.1.0".
std::string_view without_leading_v(std::string_view text) {
    while (text.starts_with('v')) text.remove_prefix(1);
    return text;
}

// When both texts parse as semantic versions, the parsed values are compared; if either fails to
// parse, only an identical text counts as the same version.
bool same_version(std::string_view signed_version, std::string_view announced) {
    auto a = support::parse_semver(signed_version);
    auto b = support::parse_semver(announced);
    if (a && b) return *a == *b;
    return signed_version == announced;
}

// The decoded bytes are returned as a string for the minisign parsers. A decoding error is
// prefixed with `what`, so the message says which input was bad.
support::Result<std::string> decode_base64_text(std::string_view text, std::string_view what) {
    auto bytes = support::base64_decode(text);
    if (!bytes) return support::fail(std::string(what) + " is not valid base64: " + bytes.error().message);
    return std::string(bytes->begin(), bytes->end());
}

// Only 2xx counts as success; check handles 204 before it gets here.
bool is_success(long status) { return status >= 200 && status < 300; }

}  // namespace

HttpUpdateOptions default_update_options() {
    HttpUpdateOptions options;
#if defined(_WIN32)
    options.target = "windows";
#elif defined(__APPLE__)
    options.target = "darwin";
#else
    options.target = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
    options.arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    options.arch = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    options.arch = "i686";
#else
    options.arch = "unknown";
#endif
    std::error_code error;
    // With the error_code overload, a missing temporary folder leaves temp_root as an empty path
    // instead of throwing.
    options.temp_root = std::filesystem::temp_directory_path(error);
    return options;
}

std::string fill_endpoint(std::string address, const std::string& current_version, const std::string& target,
                          const std::string& arch, const std::string& installer_kind) {
    // Only the version is percent-encoded; target, arch and kind go in as they are. Example:
    // "/{{target}}/{{arch}}/{{current_version}}" with version "1.0.0+1" on linux x86_64 becomes
    // "/linux/x86_64/1.0.0%2B1".
    const std::string version = encode_version(current_version);
    // An empty installer kind is sent as "unknown", the same as the options default.
    const std::string kind = installer_kind.empty() ? std::string("unknown") : installer_kind;
    // The percent-encoded placeholders are replaced too, for an endpoint whose braces were turned
    // into %7B and %7D.
    support::replace_all(address, "%7B%7Bcurrent_version%7D%7D", version);
    support::replace_all(address, "%7B%7Btarget%7D%7D", target);
    support::replace_all(address, "%7B%7Barch%7D%7D", arch);
    support::replace_all(address, "%7B%7Bbundle_type%7D%7D", kind);
    support::replace_all(address, "{{current_version}}", version);
    support::replace_all(address, "{{target}}", target);
    support::replace_all(address, "{{arch}}", arch);
    support::replace_all(address, "{{bundle_type}}", kind);
    return address;
}

namespace {

// Settings shared by the feed and download clients; feed_client_options adds a total timeout on
// top, and download_client_options does not.
support::http::ClientOptions update_client_options(std::uint64_t max_body_bytes) {
    support::http::ClientOptions options;
    options.https_only = true;
    options.trust = support::http::TrustRoots::System;
    options.connect_timeout = UPDATE_CONNECT_TIMEOUT;
    options.low_speed = UPDATE_LOW_SPEED;
    options.max_body_bytes = max_body_bytes;
    return options;
}

}  // namespace

support::http::ClientOptions feed_client_options() {
    auto options = update_client_options(FEED_BODY_LIMIT);
    options.timeout = FEED_TIMEOUT;
    return options;
}

support::http::ClientOptions download_client_options() { return update_client_options(DOWNLOAD_BODY_LIMIT); }

HttpUpdateService::HttpUpdateService(std::shared_ptr<support::http::Transport> feed,
                                     std::shared_ptr<support::http::Transport> download, HttpUpdateOptions options)
    : feed_(std::move(feed)), download_(std::move(download)), options_(std::move(options)) {}

support::Result<std::optional<FoundUpdate>> HttpUpdateService::check(const UpdateRequest& request) {
    // Endpoints are tried in order, but only a non-2xx status moves on to the next one. A
    // transport, JSON or manifest failure ends the whole check, and a 204 means no update.
    for (const auto& endpoint : request.endpoints) {
        const auto filled = fill_endpoint(endpoint, request.current_version, options_.target, options_.arch,
                                          options_.installer_kind);
        auto url = support::url::parse(filled);
        // A template that does not parse as a URL fails the check at once, before any later
        // endpoint is tried.
        if (!url) return support::fail("invalid updater endpoint: " + url.error().message);
        support::log::debug(kLogTarget, "checking for updates " + std::string(url->href()));

        support::http::Request get;
        get.url = std::string(url->href());
        get.headers = {{"User-Agent", std::string(kUserAgent)}, {"Accept", "application/json"}};
        // Streamed so that the body of a failed answer is never read.
        std::string body;
        // The chunk callback returns true to keep the transfer going; no progress callback is
        // passed for the feed.
        auto response = feed_->stream(
            get,
            [&](std::string_view chunk) {
                body.append(chunk);
                return true;
            },
            {});
        if (!response) {
            // Cancelled because the work is being abandoned (the program ends): no failure of the check.
            const bool abandoned = support::current_stop_token().stop_requested();
            support::log::write(abandoned ? support::log::Level::Debug : support::log::Level::Error, kLogTarget,
                                "failed to check for updates: " + response.error().message);
            return std::unexpected(response.error());
        }
        if (response->status == 204) {
            support::log::debug(kLogTarget, "update endpoint returned 204 No Content");
            return std::optional<FoundUpdate>();
        }
        if (!is_success(response->status)) {
            support::log::error(kLogTarget, "update endpoint did not respond with a successful status code");
            continue;
        }
        support::log::debug(kLogTarget, "update response: " + body);
        // Duplicate keys are refused, so a manifest cannot carry two values for the same field.
        auto raw = support::read_json(body, {.refuse_duplicate_keys = true});
        if (!raw) {
            support::log::error(kLogTarget, "failed to deserialize update response: " + raw.error().message);
            return std::unexpected(raw.error());
        }
        auto release = read_release_manifest(*raw);
        if (!release) {
            support::log::error(kLogTarget, "failed to deserialize update response: " + release.error().message);
            return std::unexpected(release.error());
        }
        support::log::debug(kLogTarget, "parsed release response " + release->version);
        // Without an accept callback no update is ever offered; with one, the callback decides
        // from the running version and the announced one.
        if (!request.accept || !request.accept(request.current_version, release->version)) {
            return std::optional<FoundUpdate>();
        }
        // select_download picks the entry for this target, arch and installer kind. Its key
        // becomes found.target, and its url and signature are carried into the offer.
        auto chosen = select_download(*release, options_.target, options_.arch, options_.installer_kind);
        if (!chosen) return std::unexpected(chosen.error());

        FoundUpdate found;
        found.version = release->version;
        found.current_version = request.current_version;
        found.notes = release->notes;
        found.pub_date = release->pub_date;
        found.target = chosen->first;
        found.download_url = chosen->second.url;
        found.signature = chosen->second.signature;
        // The whole parsed response is kept in raw, next to the extracted fields.
        found.raw = std::move(*raw);
        return std::optional<FoundUpdate>(std::move(found));
    }
    // Reached when the endpoint list is empty or every endpoint answered with a non-2xx status.
    return support::fail("Could not fetch a valid release JSON from the remote");
}

support::Result<os::InstallerFile> HttpUpdateService::download(const FoundUpdate& update, const std::string& pubkey,
                                                               const DownloadProgress& progress) {
    return download_with_end_action(update, pubkey, progress, nullptr);
}

support::Result<os::InstallerFile> HttpUpdateService::download_with_end_action(
    const FoundUpdate& update, const std::string& pubkey, const DownloadProgress& progress,
    const std::function<void()>& on_downloaded) {
    // Straight to disk as it arrives: memory stays flat whatever the size.
    auto installer = os::InstallerFile::create(options_.temp_root, "update-" + update.version);
    if (!installer) return std::unexpected(installer.error());

    support::http::Request get;
    get.url = update.download_url;
    get.headers = {{"User-Agent", std::string(kUserAgent)}, {"Accept", "application/octet-stream"}};
    std::optional<support::Error> write_error;
    // reported tracks the bytes already passed to progress, so progress receives increments. For
    // example, received totals of 4096 then 10000 give calls with 4096 and 5904, and a repeated
    // total is skipped.
    std::uint64_t reported = 0;
    auto response = download_->stream(
        get,
        [&](std::string_view chunk) {
            // A failed write returns false, which stops the transfer; the disk error is kept so it
            // can be returned instead of the transport's error.
            auto written = installer->append(chunk);
            if (!written) write_error = written.error();
            return written.has_value();
        },
        [&](std::uint64_t received, std::optional<std::uint64_t> total) {
            if (received == reported) return;
            const auto chunk = received - reported;
            reported = received;
            if (progress) progress(chunk, total);
        });
    // Checked before the response, so the caller sees the write failure rather than the error of
    // the stopped transfer.
    if (write_error) return std::unexpected(*write_error);
    if (!response) return std::unexpected(response.error());
    if (!is_success(response->status)) {
        return support::fail("the update download answered with status " + std::to_string(response->status));
    }
    // Closed before on_downloaded and verification, so the file on disk is complete when it is
    // read.
    if (auto closed = installer->close(); !closed) return std::unexpected(closed.error());
    // on_downloaded runs after the whole file is written but before the signature is checked.
    if (on_downloaded) on_downloaded();
    // Checked on disk, where it will be run from.
    if (auto verified = verify_update(update, installer->path(), pubkey); !verified) {
        return std::unexpected(verified.error());
    }
    return std::move(*installer);
}

support::Result<void> verify_update(const FoundUpdate& update, const std::filesystem::path& installer,
                                    const std::string& pubkey) {
    // Key and signature are base64 around minisign text: both are decoded and parsed, then the
    // file is checked. verify_file returns the trusted comment text.
    auto key_text = decode_base64_text(pubkey, "the updater public key");
    if (!key_text) return std::unexpected(key_text.error());
    auto signature_text = decode_base64_text(update.signature, "the update signature");
    if (!signature_text) return std::unexpected(signature_text.error());
    auto key = minisign::parse_public_key(*key_text);
    if (!key) return std::unexpected(key.error());
    auto signature = minisign::parse_signature(*signature_text);
    if (!signature) return std::unexpected(signature.error());
    auto trusted = minisign::verify_file(*key, *signature, installer);
    if (!trusted) return std::unexpected(trusted.error());

    // The trusted comment is read as tab-separated fields, and the first one starting with
    // version: is compared. Example: "file:app.tar.gz\tversion:v1.2.0" yields "v1.2.0", which is
    // stripped to "1.2.0" and matched against the announced version, also stripped of its v. A
    // comment with no version field passes on the signature alone.
    std::string_view rest = *trusted;
    while (true) {
        const auto tab = rest.find('\t');
        const auto field = rest.substr(0, tab);
        if (field.starts_with("version:")) {
            const auto signed_version = without_leading_v(field.substr(8));
            const auto announced = without_leading_v(update.version);
            if (!same_version(signed_version, announced)) {
                return support::fail("The update was signed for version " + std::string(signed_version) +
                                     " but the update endpoint announced version " + std::string(announced) +
                                     ". The endpoint response may have been tampered with to force installing a "
                                     "different release.");
            }
            break;
        }
        if (tab == std::string_view::npos) break;
        rest.remove_prefix(tab + 1);
    }
    return {};
}

void HttpUpdateService::remove_left_installers() { os::remove_left_installer_folders(options_.temp_root); }

support::Result<void> HttpUpdateService::install(const FoundUpdate&, const os::InstallerFile& installer,
                                                 const UpdaterSettings& settings) {
    // Install-mode arguments come first, then the configured installer_arguments in their order.
    auto arguments = os::install_mode_arguments(settings.install_mode);
    arguments.insert(arguments.end(), options_.installer_arguments.begin(), options_.installer_arguments.end());
    return os::run_installer(installer, arguments);
}

}  // namespace framework
