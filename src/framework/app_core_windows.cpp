/*
 * Keeps the window registry and answers the backend's per-window callbacks. create_window
 * registers the label with its navigation and new-window handlers before asking the backend, and
 * removes it again if the backend fails. window_event runs the application's window handlers,
 * destroys a window after a close request, and requests an exit when a Destroyed report empties
 * the registry. Handler lookups happen under windows_mutex_, and the handlers are called only
 * after the lock is released.
 */
#include "framework/app_core.hpp"

#include <utility>

#include <fmt/format.h>

#include "framework/ipc_script.hpp"
#include "framework/local_pages.hpp"
#include "framework/page_url.hpp"
#include "framework/window.hpp"

namespace framework::detail {

namespace {

std::string start_url(const WindowPage& page) {
    // A local page becomes its local-page URL; a remote page is used as given.
    return page.kind == WindowPage::Kind::Local ? local_page_url(page.value) : page.value;
}

}  // namespace

std::vector<InitScript> AppCore::page_scripts() const {
    std::vector<InitScript> scripts;
    // The IPC bootstrap script comes first, then each plug-in's script in plug-in order;
    // create_window appends the caller's scripts after these.
    if (auto backend = backend_.load()) scripts.push_back({ipc_init_script(backend->ipc_transport()), true});
    for (const auto& plugin : plugins_) {
        if (auto script = plugin->page_script()) scripts.push_back({std::move(*script), true});
    }
    return scripts;
}

support::Result<void> AppCore::create_window(WindowRecord record, NavigationHandler navigation,
                                             NewWindowHandler new_window, std::vector<InitScript> scripts,
                                             bool load_when_shown) {
    if (!on_loop_thread()) return std::unexpected(off_loop_error());
    auto backend = backend_.load();
    // No window can be created once an ending has begun.
    if (!backend || ended_ || ending_) return support::fail("the application has ended");
    {
        std::lock_guard lock(windows_mutex_);
        if (windows_.contains(record.label)) {
            return support::fail(fmt::format("a window labelled {} already exists", record.label));
        }
        // The entry exists before the backend call, so decide_navigation, which denies unknown
        // labels, finds the handlers if it is asked during creation.
        windows_.emplace(record.label, WindowEntry{std::move(navigation), std::move(new_window)});
    }
    WindowSpec spec;
    spec.start_url = start_url(record.url);
    spec.init_scripts = page_scripts();
    for (auto& script : scripts) spec.init_scripts.push_back(std::move(script));
    spec.record = std::move(record);
    // Every window carries the application's icon for the task bar and the window switcher.
    spec.icon = context_.default_window_icon;
    spec.load_when_shown = load_when_shown;
    if (auto created = backend->create_window(spec); !created) {
        std::lock_guard lock(windows_mutex_);
        // Removing the entry on failure frees the label for another attempt.
        windows_.erase(spec.record.label);
        return created;
    }
    return {};
}

bool AppCore::has_window(std::string_view label) const {
    std::lock_guard lock(windows_mutex_);
    return windows_.contains(label);
}

std::vector<std::string> AppCore::window_labels() const {
    std::lock_guard lock(windows_mutex_);
    std::vector<std::string> labels;
    for (const auto& [label, entry] : windows_) labels.push_back(label);
    return labels;
}

support::Result<void> AppCore::check_window(std::string_view label) const {
    if (!on_loop_thread()) return std::unexpected(off_loop_error());
    if (!has_window(label) || !backend_.load()) return support::fail("window not found");
    return {};
}

support::Result<void> AppCore::close_window(std::string_view label) {
    if (auto ok = check_window(label); !ok) return ok;
    // Closing goes through window_event as CloseRequested, so the window handlers see it before
    // the backend destroys the window.
    window_event(label, WindowEvent{WindowEvent::Kind::CloseRequested});
    return {};
}

NavigationDecision AppCore::decide_navigation(std::string_view window_label, std::string_view url) {
    NavigationHandler handler;
    {
        std::lock_guard lock(windows_mutex_);
        auto found = windows_.find(window_label);
        // Navigation is denied for unknown labels, including windows that have already been
        // destroyed.
        if (found == windows_.end()) return NavigationDecision::Deny;
        handler = found->second.navigation;
    }
    // A handler returning false denies the navigation; a window without a handler allows it.
    if (handler && !handler(std::string(url))) return NavigationDecision::Deny;
    // The local-page host over http(s) is never fetched from the network.
    if (is_local_page_request(url)) {
        auto parsed = parse_page_url(url);
        // Example: the local-page host reached over https gives ServeLocally, while a URL on the
        // local scheme itself gives Allow.
        if (parsed && parsed->scheme != kLocalScheme) return NavigationDecision::ServeLocally;
    }
    return NavigationDecision::Allow;
}

NewWindowResponse AppCore::new_window_requested(std::string_view window_label, std::string_view url,
                                                const NewWindowFeatures& features) {
    NewWindowHandler handler;
    {
        std::lock_guard lock(windows_mutex_);
        auto found = windows_.find(window_label);
        if (found != windows_.end()) handler = found->second.new_window;
    }
    if (handler) return handler(std::string(url), features);
    // An unknown label, or a window without a handler, denies new windows.
    return NewWindowResponse::Deny;
}

void AppCore::window_event(std::string_view window_label, const WindowEvent& event) {
    // Events for unregistered labels are ignored, so a late event after Destroyed does nothing.
    if (!has_window(window_label)) return;
    const Window window(shared_from_this(), std::string(window_label));
    // The application's handlers run before the built-in action below. They cannot cancel a close,
    // because destroy_window is called regardless.
    for (const auto& handler : window_event_handlers_) handler(window, event);
    switch (event.kind) {
        case WindowEvent::Kind::CloseRequested:
            if (auto backend = backend_.load()) (void)backend->destroy_window(window_label);
            break;
        case WindowEvent::Kind::Destroyed: {
            bool last = false;
            {
                std::lock_guard lock(windows_mutex_);
                windows_.erase(std::string(window_label));
                last = windows_.empty();
            }
            events_.forget_webview(window_label);
            // The request carries no code, so the ExitRequested handler may prevent it; if it does
            // not, the code is 0.
            if (last) request_exit(std::nullopt);
            break;
        }
        default:
            break;
    }
}

AssetResponse AppCore::local_request(std::string_view url) {
    return serve_local_page(context_.assets.get(), context_.content_security_policy, url);
}

}  // namespace framework::detail
