// Windows and their webviews, looked up by label.

#include <fmt/format.h>

#include <utility>

#include "framework/gtk/backend_impl.hpp"
#include "framework/ipc_script.hpp"

namespace framework::gtk {

// Looks up the label in `windows_` without building a string, and returns a pointer the map still
// owns; an unknown label fails with "no window" and the label.
support::Result<NativeWindow*> GtkBackend::find(std::string_view label) const {
    auto found = windows_.find(label);
    if (found == windows_.end()) return support::fail(fmt::format("no window {}", label));
    return found->second.get();
}

// A label already in use fails before any page or window is made. The page is put off only when
// `load_when_shown` is set and the record starts hidden, so a window that starts visible gets its
// page at once even with that flag. The close callback copies the label and only reports
// CloseRequested to the host; closing is left to it.
support::Result<void> GtkBackend::create_window(const WindowSpec& spec) {
    const std::string& label = spec.record.label;
    if (windows_.contains(label)) return support::fail("window label taken");
    const bool when_shown = spec.load_when_shown && !spec.record.visible;
    auto page = when_shown ? nullptr : make_page(label, spec.init_scripts);
    auto window = std::make_unique<NativeWindow>(spec.record, spec.icon, std::move(page), [this, label] {
        if (host_) host_->window_event(label, WindowEvent{WindowEvent::Kind::CloseRequested});
    });
    // Only decorated windows get the application menu, and only when one exists.
    if (app_menu_ && window->decorated()) window->set_menu(&*app_menu_, menu_actions(label));
    NativeWindow* created = window.get();
    // The window must be in `windows_` before `start_page`, because `load_guarded` looks it up
    // with `at`, which throws for a missing label.
    windows_.emplace(label, std::move(window));
    if (spec.record.visible) created->show();
    if (when_shown) {
        // Keeps the start URL and scripts so that `show` or `navigate` can make the page later
        // through `open_page`.
        unloaded_[label] = UnmadePage{spec.start_url, spec.init_scripts};
    } else {
        start_page(label, spec.start_url);
    }
    return {};
}

std::unique_ptr<PageView> GtkBackend::make_page(const std::string& label, const std::vector<InitScript>& scripts) {
    PageHost& page_host = *this;
    return std::make_unique<PageView>(page_host, label, web_->get(), scripts, web_->gl_compositing());
}

// A put-off page is made here with its stored scripts, and its entry is erased so it is not made
// twice. The URL loaded is the caller's, which for `navigate` replaces the stored start URL.
void GtkBackend::open_page(const std::string& label, NativeWindow& window, const std::string& url) {
    auto unmade = unloaded_.find(label);
    if (unmade != unloaded_.end()) {
        window.set_page(make_page(label, unmade->second.init_scripts));
        unloaded_.erase(unmade);
    }
    start_page(label, url);
}

// `first_page` is true, so this load also adds the network guard to the page.
void GtkBackend::start_page(const std::string& label, const std::string& url) { load_guarded(label, url, true); }

void GtkBackend::load_guarded(const std::string& label, const std::string& url, bool first_page) {
    // Keeps the window's address so the callback can tell it apart from a later window given the
    // same label after this one was destroyed.
    NativeWindow* expected = windows_.at(label).get();
    // Started with the loop; here for a window made before it runs.
    prepare_guard();
    // No page loads before the network guard is in place, and loads keep
    // the order they were asked in.
    web_->when_ready([this, label, url, expected, first_page](WebKitUserContentFilter* guard) {
        auto found = windows_.find(label);
        // The load is dropped if the window is gone or was replaced, or if there is no guard; a
        // page never loads unguarded.
        if (found == windows_.end() || found->second.get() != expected || !guard) return;
        // The guard is added only once per page, on its first load.
        if (first_page) found->second->page().add_guard(guard);
        found->second->page().load(url);
    });
}

support::Result<void> GtkBackend::destroy_window(std::string_view label) {
    auto found = windows_.find(label);
    if (found == windows_.end()) return support::fail(fmt::format("no window {}", label));
    std::shared_ptr<NativeWindow> retired = std::move(found->second);
    windows_.erase(found);
    // Drops any put-off page, so a new window with this label starts without it.
    unloaded_.erase(std::string(label));
    retired->hide();
    // Destroyed on a later turn of the loop: this may run inside one of the
    // window's own signal handlers.
    tasks_.post([retired] {});
    // Reported after the window left `windows_`, so a lookup by the host no longer finds it.
    if (host_) host_->window_event(label, WindowEvent{WindowEvent::Kind::Destroyed});
    return {};
}

support::Result<void> GtkBackend::show(std::string_view label) {
    auto window = find(label);
    if (!window) return std::unexpected(window.error());
    if (auto unmade = unloaded_.find(label); unmade != unloaded_.end()) {
        // Copied because `open_page` erases the entry that holds it.
        const std::string url = unmade->second.start_url;
        open_page(std::string(label), **window, url);
    }
    (*window)->show();
    return {};
}

support::Result<void> GtkBackend::hide(std::string_view label) {
    auto window = find(label);
    if (!window) return std::unexpected(window.error());
    (*window)->hide();
    return {};
}

support::Result<void> GtkBackend::set_focus(std::string_view label) {
    auto window = find(label);
    if (!window) return std::unexpected(window.error());
    // A hidden window is not shown by being focused.
    if ((*window)->visible()) gtk_window_present((*window)->window());
    return {};
}

// Unlike `set_focus`, this acts whether or not the window is visible.
support::Result<void> GtkBackend::unminimize(std::string_view label) {
    auto window = find(label);
    if (!window) return std::unexpected(window.error());
    gtk_window_deiconify((*window)->window());
    return {};
}

support::Result<bool> GtkBackend::is_visible(std::string_view label) {
    auto window = find(label);
    if (!window) return std::unexpected(window.error());
    return (*window)->visible();
}

support::Result<void> GtkBackend::set_always_on_top(std::string_view label, bool on_top) {
    auto window = find(label);
    if (!window) return std::unexpected(window.error());
    gtk_window_set_keep_above((*window)->window(), on_top);
    return {};
}

support::Result<void> GtkBackend::navigate(std::string_view label, std::string_view url) {
    auto window = find(label);
    if (!window) return std::unexpected(window.error());
    // A window whose page is not made yet gets it now, with this as its first page.
    if (!(*window)->has_page()) {
        open_page(std::string(label), **window, std::string(url));
    } else {
        // The page already has the guard, so later loads do not add it again.
        load_guarded(std::string(label), std::string(url), false);
    }
    return {};
}

support::Result<void> GtkBackend::eval(std::string_view label, std::string_view script) {
    auto window = find(label);
    if (!window) return std::unexpected(window.error());
    // A page not made yet has no document to run it in; the one made later starts afresh.
    if ((*window)->has_page()) (*window)->page().eval(script);
    return {};
}

support::Result<void> GtkBackend::deliver_page_event(std::string_view label, const PageEvent& event) {
    // Sent as a script through `eval`, so an event for a window whose page is not made yet is
    // dropped.
    return eval(label, ipc_event_script(event));
}

support::Result<void> GtkBackend::start_dragging(std::string_view label) {
    auto window = find(label);
    if (!window) return std::unexpected(window.error());
    GtkWindow* native = (*window)->window();
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(native)));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return support::fail("no pointer to drag with");
    gint x = 0;
    gint y = 0;
    // The pointer's current screen position becomes the drag's starting point, tied to the time of
    // the GTK event being handled.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(native, GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
    return {};
}

}  // namespace framework::gtk
