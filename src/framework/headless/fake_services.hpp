#pragma once

// Fakes of the plug-ins' system services for tests: each records what it was
// asked and fails with a given text when told to.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/updater_plugin.hpp"
#include "os/autostart.hpp"
#include "os/global_shortcut.hpp"
#include "os/notification.hpp"
#include "os/opener.hpp"
#include "support/log.hpp"

namespace framework::headless {

// Shared failure switch: while set, every call fails with the text.
class FailSwitch {
public:
    void fail_with(std::optional<std::string> error) {
        std::lock_guard lock(mutex_);
        error_ = std::move(error);
    }

protected:
    support::Result<void> failure() const {
        std::lock_guard lock(mutex_);
        if (error_) return support::fail(*error_);
        return {};
    }
    mutable std::mutex mutex_;

private:
    std::optional<std::string> error_;
};

class FakeOpener final : public os::Opener, public FailSwitch {
public:
    support::Result<void> open_url(std::string_view url) override;
    std::vector<std::string> opened() const;

private:
    std::vector<std::string> opened_;
};

class FakeNotifier final : public os::Notifier, public FailSwitch {
public:
    support::Result<void> show(const os::Notification& notification) override;
    std::vector<os::Notification> shown() const;

private:
    std::vector<os::Notification> shown_;
};

class FakeAutostart final : public os::Autostart, public FailSwitch {
public:
    support::Result<void> enable() override;
    support::Result<void> disable() override;
    support::Result<bool> is_enabled() override;

private:
    bool enabled_ = false;
};

class FakeGlobalShortcuts final : public os::GlobalShortcuts, public FailSwitch {
public:
    support::Result<void> register_shortcut(const os::Accelerator& shortcut, Handler handler) override;
    support::Result<void> unregister_shortcut(const os::Accelerator& shortcut) override;
    bool is_registered(const os::Accelerator& shortcut) const override;

    // The user presses (or releases) the shortcut; false when it is not registered.
    bool trigger(const os::Accelerator& shortcut, os::ShortcutState state = os::ShortcutState::Pressed);

private:
    struct Entry {
        os::Accelerator shortcut;
        Handler handler;
    };
    std::vector<Entry> entries_;
};

class FakeUpdateService final : public UpdateService {
public:
    support::Result<std::optional<FoundUpdate>> check(const UpdateRequest& request) override;
    support::Result<os::InstallerFile> download(const FoundUpdate& update, const std::string& pubkey,
                                                const DownloadProgress& progress) override;
    support::Result<void> install(const FoundUpdate& update, const os::InstallerFile& installer,
                                  const UpdaterSettings& settings) override;

    // What the next calls answer.
    void set_check_result(support::Result<std::optional<FoundUpdate>> result);
    // The download reports these chunk lengths with `total`, then answers
    // `result`: its bytes as an installer file in the system's temporary
    // folder, or its error.
    void set_download(std::vector<std::uint64_t> chunks, std::optional<std::uint64_t> total,
                      support::Result<std::string> result);
    void set_install_result(support::Result<void> result);

    std::vector<UpdateRequest> checks() const;
    std::vector<std::string> installed_versions() const;

private:
    mutable std::mutex mutex_;
    support::Result<std::optional<FoundUpdate>> check_result_{std::nullopt};
    std::vector<std::uint64_t> chunks_;
    std::optional<std::uint64_t> total_;
    support::Result<std::string> download_result_{std::string()};
    support::Result<void> install_result_{};
    std::vector<UpdateRequest> checks_;
    std::vector<std::string> installed_;
};

// Keeps every record it is given.
class CapturingLogger final : public support::log::Logger {
public:
    struct Line {
        support::log::Level level;
        std::string target;
        std::string message;
    };

    void write(const support::log::Record& record) override;
    std::vector<Line> lines() const;

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace framework::headless
