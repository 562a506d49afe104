/*
 * Implements the end-to-end helpers. make_context wraps the spec's files and digests in a
 * MemoryAssets provider and puts it into a framework::AppContext, with the CSP, the window records
 * and one grant per local command. Watchdog runs a thread that ends the process unless it is
 * destroyed within the limit. LogCapture echoes each log record to standard error and keeps a copy
 * for later queries. The GTK helpers walk the toplevel windows and widget trees to find windows,
 * webviews and menu items, and they synthesize key presses. Setup failures are reported to the
 * running gtest test with ADD_FAILURE instead of being thrown.
 */
#include "harness/e2e.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "framework/gtk/gtk_backend.hpp"
#include "support/base64.hpp"
#include "support/crypto_digest.hpp"

namespace e2e {

MemoryAssets::MemoryAssets(std::map<std::string, std::string> files,
                           std::map<std::string, std::vector<std::string>> digests) {
    // The input is a std::map, so there are no duplicate keys; both members use std::less<>, so
    // get and csp_digests can look up a string_view without building a std::string.
    for (auto& [key, content] : files) files_.emplace(key, std::move(content));
    for (auto& [key, list] : digests) digests_.emplace(key, std::move(list));
}

std::optional<std::string> MemoryAssets::get(std::string_view key) const {
    auto found = files_.find(key);
    if (found == files_.end()) return std::nullopt;
    return found->second;
}

// The keys come out sorted, in the map's order.
std::vector<std::string> MemoryAssets::keys() const {
    std::vector<std::string> keys;
    for (const auto& [key, content] : files_) keys.push_back(key);
    return keys;
}

std::vector<std::string> MemoryAssets::csp_digests(std::string_view key) const {
    auto found = digests_.find(key);
    // A key with no recorded digests gives an empty list, not an error.
    if (found == digests_.end()) return {};
    return found->second;
}

framework::AppContext make_context(ContextSpec spec) {
    framework::AppContext context;
    context.product_name = "E2E";
    context.identifier = "org.example.e2e";
    context.content_security_policy = std::move(spec.content_security_policy);
    context.assets = std::make_shared<MemoryAssets>(std::move(spec.files), std::move(spec.digests));
    context.window_records = std::move(spec.windows);
    // Own commands are checked like the platform's.
    context.authority.own_manifest_present = true;
    for (const auto& command : spec.local_commands) {
        // Each command gets one LocalGrant whose two lists both hold only the window label "main".
        framework::CommandGrant grant{framework::LocalGrant{}, {"main"}, {"main"}};
        auto inserted = context.authority.table.insert(command, {grant});
        // A refused insert fails the test, but the context is still returned with the other
        // grants.
        if (!inserted) ADD_FAILURE() << inserted.error().message;
    }
    return context;
}

framework::WindowRecord main_window(std::string page) {
    framework::WindowRecord record;
    record.label = "main";
    record.url = framework::WindowPage::local(std::move(page));
    record.title = "E2E main";
    record.width = 640;
    record.height = 480;
    return record;
}

Watchdog::Watchdog(std::chrono::seconds limit) {
    thread_ = std::thread([this, limit] {
        std::unique_lock lock(mutex_);
        // wait_for with a predicate rechecks done_ after spurious wakeups, so it returns false
        // only when the limit has passed and the destructor has not yet run.
        if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "watchdog: the test did not finish within %lld s\n",
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            // _Exit skips destructors and atexit handlers, so a hung test cannot block its own
            // exit; the status is 3.
            std::_Exit(3);
        }
    });
}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(mutex_);
        // done_ is set under the mutex so that the waiting thread cannot check the predicate, miss
        // the notify, and then sleep until the limit.
        done_ = true;
    }
    done_cv_.notify_all();
    // Join waits until the thread has seen done_ and returned, so no watchdog outlives the object.
    thread_.join();
}

std::shared_ptr<LogCapture> LogCapture::install() {
    auto capture = std::make_shared<LogCapture>();
    support::log::install(capture);
    return capture;
}

void LogCapture::write(const support::log::Record& record) {
    // %.*s is used because target and message are string_views that need not be NUL-terminated;
    // the echo happens before the lock is taken.
    std::fprintf(stderr, "[%s %.*s] %.*s\n", std::string(support::log::level_name(record.level)).c_str(),
                 static_cast<int>(record.target.size()), record.target.data(), static_cast<int>(record.message.size()),
                 record.message.data());
    std::lock_guard lock(mutex_);
    // Owned copies are kept because the record's views may not outlive this call.
    entries_.push_back({record.level, std::string(record.target), std::string(record.message)});
}

bool LogCapture::contains(support::log::Level level, std::string_view target, std::string_view text) const {
    return !messages(level, target, text).empty();
}

std::vector<std::string> LogCapture::messages(support::log::Level level, std::string_view target,
                                              std::string_view text) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (const auto& entry : entries_) {
        // Level and target must match exactly, while text is a substring match, so an empty text
        // matches every message of that level and target.
        if (entry.level == level && entry.target == target && entry.message.find(text) != std::string::npos) {
            found.push_back(entry.message);
        }
    }
    return found;
}

std::shared_ptr<framework::Backend> gtk_backend() {
    auto backend = framework::gtk::create_backend();
    if (!backend) {
        ADD_FAILURE() << "no GTK backend: " << backend.error().message;
        return nullptr;
    }
    return *backend;
}

GtkWindow* find_window(std::string_view title) {
    GtkWindow* match = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        const char* name = gtk_window_get_title(window);
        // The scan does not stop at a match, so the last toplevel with this title wins.
        if (name && title == name) match = window;
    }
    g_list_free(windows);
    return match;
}

namespace {

void find_view(GtkWidget* widget, void* data) {
    auto** found = static_cast<WebKitWebView**>(data);
    // The first web view found in depth-first order is kept, and later siblings are skipped;
    // forall also visits internal children.
    if (*found) return;
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        *found = WEBKIT_WEB_VIEW(widget);
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), &find_view, data);
    }
}

}  // namespace

WebKitWebView* find_web_view(GtkWindow* window) {
    WebKitWebView* found = nullptr;
    if (window) find_view(GTK_WIDGET(window), &found);
    return found;
}

GtkMenuItem* item_labelled(GtkWidget* shell, std::string_view label) {
    GtkMenuItem* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* item = children; item; item = item->next) {
        if (!GTK_IS_MENU_ITEM(item->data)) continue;
        const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(item->data));
        if (text && label == text) found = GTK_MENU_ITEM(item->data);
    }
    g_list_free(children);
    return found;
}

GtkMenuItem* popup_item(std::string_view label) {
    GtkMenuItem* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window && !found; window = window->next) {
        GtkWidget* menu = gtk_bin_get_child(GTK_BIN(window->data));
        // Pop-up menus sit in their own toplevel windows with the GtkMenu as the direct child; the
        // scan stops at the first menu holding a matching item.
        if (menu && GTK_IS_MENU(menu)) found = item_labelled(menu, label);
    }
    g_list_free(windows);
    return found;
}

std::string csp_digest(std::string_view script) {
    auto digest = support::sha256(script);
    if (!digest) {
        ADD_FAILURE() << digest.error().message;
        return {};
    }
    // A 32-byte digest encodes to 44 base64 characters, so the result is "'sha256-", then 44
    // characters, then "'". A hashing failure returns an empty string after failing the test.
    return "'sha256-" + support::base64_encode(std::span<const std::uint8_t>(digest->data(), digest->size())) + "'";
}

bool press_key(GtkWindow* window, guint key, GdkModifierType modifiers) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // The event holds its own reference to the GdkWindow, and gdk_event_free releases it.
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
    event->key.keyval = key;
    event->key.state = modifiers;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // The hardware keycode and group are taken from the first keymap entry for the keyval; if the
    // keyval has no entry, they stay zero.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), key, &keys, &count) &&
        count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    // Only the window's mnemonics and accelerators are tried; the event is not delivered to the
    // focused widget.
    const bool handled = gtk_window_activate_key(window, &event->key);
    gdk_event_free(event);
    return handled;
}

}  // namespace e2e
