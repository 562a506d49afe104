#pragma once

// Shared pieces of the end-to-end programs: embedded pages, a context that
// grants the test's commands to the local pages, a watchdog, captured log
// records, and lookups of the real GTK windows.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/app_context.hpp"
#include "framework/asset_provider.hpp"
#include "framework/backend.hpp"
#include "support/log.hpp"

namespace e2e {

// Files served as the local pages, uncompressed.
class MemoryAssets final : public framework::AssetProvider {
public:
    MemoryAssets(std::map<std::string, std::string> files,
                 std::map<std::string, std::vector<std::string>> digests = {});

    std::optional<std::string> get(std::string_view key) const override;
    std::vector<std::string> keys() const override;
    std::vector<std::string> csp_digests(std::string_view key) const override;

private:
    std::map<std::string, std::string, std::less<>> files_;
    std::map<std::string, std::vector<std::string>, std::less<>> digests_;
};

struct ContextSpec {
    std::map<std::string, std::string> files = {};  // "/index.html" -> content
    std::map<std::string, std::vector<std::string>> digests = {};
    std::string content_security_policy = {};
    // Granted to the local pages of window "main".
    std::vector<std::string> local_commands = {};
    std::vector<framework::WindowRecord> windows = {};
};

framework::AppContext make_context(ContextSpec spec);

// A record of window "main" on a local page.
framework::WindowRecord main_window(std::string page = "index.html");

// A test's whole run: web processes start slowly on a loaded machine. The
// ctest time-out is longer, so the watchdog's message is what one sees.
inline constexpr std::chrono::seconds kTimeLimit{100};

// Ends the process with a message when the test has not finished in time;
// tests wait for events and never for a fixed time.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit);
    ~Watchdog();

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

// Collects every log record (and echoes it to standard error).
class LogCapture final : public support::log::Logger {
public:
    static std::shared_ptr<LogCapture> install();

    void write(const support::log::Record& record) override;
    bool contains(support::log::Level level, std::string_view target, std::string_view text) const;
    // The messages of the records of `level` and `target` that hold `text`.
    std::vector<std::string> messages(support::log::Level level, std::string_view target,
                                      std::string_view text) const;

private:
    struct Entry {
        support::log::Level level;
        std::string target;
        std::string message;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// The GTK backend; fails the calling test when there is no display.
std::shared_ptr<framework::Backend> gtk_backend();

// The toplevel window with this title, or nullptr.
GtkWindow* find_window(std::string_view title);
// The webview inside a window, or nullptr.
WebKitWebView* find_web_view(GtkWindow* window);
// The last item with this label directly in a menu or menu bar, or nullptr.
GtkMenuItem* item_labelled(GtkWidget* shell, std::string_view label);
// An item with this label in a pop-up menu (a tray's menu, say), or nullptr.
// Tray menus are driven through it, since no notification area may be on
// the virtual display.
GtkMenuItem* popup_item(std::string_view label);

// A key press as the window's accelerators see it; true when one handled it.
bool press_key(GtkWindow* window, guint key, GdkModifierType modifiers);

// SHA-256 CSP source of a script text: "'sha256-...'".
std::string csp_digest(std::string_view script);

}  // namespace e2e
