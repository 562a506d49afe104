#include "framework/headless/fake_services.hpp"

#include <algorithm>

namespace framework::headless {

support::Result<void> FakeOpener::open_url(std::string_view url) {
    // failure() takes the same non-recursive mutex_, so it must run before the lock_guard below;
    // taking the lock first would deadlock. A failed call leaves opened_ unchanged.
    if (auto ok = failure(); !ok) return ok;
    std::lock_guard lock(mutex_);
    opened_.emplace_back(url);
    return {};
}

std::vector<std::string> FakeOpener::opened() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller's vector does not grow as later calls are recorded.
    return opened_;
}

support::Result<void> FakeNotifier::show(const os::Notification& notification) {
    if (auto ok = failure(); !ok) return ok;
    std::lock_guard lock(mutex_);
    shown_.push_back(notification);
    return {};
}

std::vector<os::Notification> FakeNotifier::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

support::Result<void> FakeAutostart::enable() {
    if (auto ok = failure(); !ok) return ok;
    std::lock_guard lock(mutex_);
    enabled_ = true;
    return {};
}

support::Result<void> FakeAutostart::disable() {
    if (auto ok = failure(); !ok) return ok;
    std::lock_guard lock(mutex_);
    enabled_ = false;
    return {};
}

support::Result<bool> FakeAutostart::is_enabled() {
    // The Result<void> error is rewrapped with std::unexpected because this call returns
    // Result<bool>.
    if (auto ok = failure(); !ok) return std::unexpected(ok.error());
    std::lock_guard lock(mutex_);
    // Starts false; only enable and disable change it, and an active failure switch blocks all
    // three calls.
    return enabled_;
}

support::Result<void> FakeGlobalShortcuts::register_shortcut(const os::Accelerator& shortcut, Handler handler) {
    if (auto ok = failure(); !ok) return ok;
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_) {
        // Registering an equal accelerator a second time fails and keeps the first handler.
        if (entry.shortcut == shortcut) return support::fail("shortcut already registered");
    }
    entries_.push_back({shortcut, std::move(handler)});
    return {};
}

support::Result<void> FakeGlobalShortcuts::unregister_shortcut(const os::Accelerator& shortcut) {
    if (auto ok = failure(); !ok) return ok;
    std::lock_guard lock(mutex_);
    // Unregistering a shortcut that was never registered still succeeds.
    std::erase_if(entries_, [&](const Entry& entry) { return entry.shortcut == shortcut; });
    return {};
}

// Unlike the other calls, this query ignores the failure switch.
bool FakeGlobalShortcuts::is_registered(const os::Accelerator& shortcut) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.shortcut == shortcut; });
}

bool FakeGlobalShortcuts::trigger(const os::Accelerator& shortcut, os::ShortcutState state) {
    // The handler is copied out under the lock and called after the lock is released, so a handler
    // may register or unregister shortcuts on this object without deadlocking.
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            // There is no break, so the last match wins; register_shortcut keeps accelerators
            // unique, so at most one entry matches.
            if (entry.shortcut == shortcut) handler = entry.handler;
        }
    }
    if (!handler) return false;
    handler(shortcut, state);
    return true;
}

// No failure switch applies here: every request is recorded, even when the stored answer is an
// error. Until set, the answer is an empty optional, meaning no update.
support::Result<std::optional<FoundUpdate>> FakeUpdateService::check(const UpdateRequest& request) {
    std::lock_guard lock(mutex_);
    checks_.push_back(request);
    return check_result_;
}

support::Result<os::InstallerFile> FakeUpdateService::download(const FoundUpdate&, const std::string&,
                                                               const DownloadProgress& progress) {
    // The scripted chunks, total and result are copied under the lock, and progress is reported
    // without holding it. Progress is reported in full even when the result is an error.
    std::vector<std::uint64_t> chunks;
    std::optional<std::uint64_t> total;
    support::Result<std::string> result;
    {
        std::lock_guard lock(mutex_);
        chunks = chunks_;
        total = total_;
        result = download_result_;
    }
    if (progress) {
        for (auto chunk : chunks) progress(chunk, total);
    }
    if (!result) return std::unexpected(result.error());
    std::error_code error;
    // The installer file is created under the system temporary folder; the default empty-string
    // result gives an empty file.
    const auto temp_root = std::filesystem::temp_directory_path(error);
    if (error) return support::fail(error.message());
    auto installer = os::InstallerFile::create(temp_root, "installer");
    if (!installer) return std::unexpected(installer.error());
    if (auto written = installer->append(*result); !written) return std::unexpected(written.error());
    if (auto closed = installer->close(); !closed) return std::unexpected(closed.error());
    return installer;
}

support::Result<void> FakeUpdateService::install(const FoundUpdate& update, const os::InstallerFile&,
                                                 const UpdaterSettings&) {
    std::lock_guard lock(mutex_);
    // Only a successful install records the version; a failing one records nothing.
    if (install_result_) installed_.push_back(update.version);
    return install_result_;
}

void FakeUpdateService::set_check_result(support::Result<std::optional<FoundUpdate>> result) {
    std::lock_guard lock(mutex_);
    check_result_ = std::move(result);
}

void FakeUpdateService::set_download(std::vector<std::uint64_t> chunks, std::optional<std::uint64_t> total,
                                     support::Result<std::string> result) {
    std::lock_guard lock(mutex_);
    chunks_ = std::move(chunks);
    total_ = total;
    download_result_ = std::move(result);
}

void FakeUpdateService::set_install_result(support::Result<void> result) {
    std::lock_guard lock(mutex_);
    install_result_ = std::move(result);
}

std::vector<UpdateRequest> FakeUpdateService::checks() const {
    std::lock_guard lock(mutex_);
    return checks_;
}

std::vector<std::string> FakeUpdateService::installed_versions() const {
    std::lock_guard lock(mutex_);
    return installed_;
}

void CapturingLogger::write(const support::log::Record& record) {
    std::lock_guard lock(mutex_);
    // Target and message are copied into strings owned by Line, so the captured line does not
    // depend on the record after write returns.
    lines_.push_back({record.level, std::string(record.target), std::string(record.message)});
}

std::vector<CapturingLogger::Line> CapturingLogger::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

}  // namespace framework::headless
