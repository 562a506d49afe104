// The recorded operations of the headless backend.

#include "framework/headless/headless_backend.hpp"

#include <fmt/format.h>

namespace framework::headless {

namespace {
// Error for a label that names no window, with the label in its text.
support::Error no_window(std::string_view label) { return {fmt::format("no window {}", label)}; }
}  // namespace

// A script function that discards every message, so page calls reach the app only through invoke.
std::string HeadlessBackend::ipc_transport() const { return "function (message) { void message; }"; }

// Appends directly, bypassing the failure table; it is used for operations that cannot be made to
// fail, such as quit.
void HeadlessBackend::record(Operation operation) {
    std::lock_guard lock(state_mutex_);
    operations_.push_back(std::move(operation));
}

// Common gate for every failable call. It matches a failure set for name when that failure has no
// target or the same target. While passes remain, a matching call uses one up and succeeds; after
// that each matching call fails with the stored error. Example: fail("show", "boom", "main", 2)
// lets two shows of main succeed and makes the third return "boom"; shows of other windows are
// unaffected.
support::Result<void> HeadlessBackend::check(std::string_view name, std::string_view target, std::string detail) {
    std::optional<std::string> error;
    {
        std::lock_guard lock(state_mutex_);
        auto found = failures_.find(name);
        if (found != failures_.end() && (!found->second.target || *found->second.target == target)) {
            if (found->second.passes > 0) {
                --found->second.passes;
            } else {
                error = found->second.error;
            }
        }
        // The call is recorded before returning, so failed calls also appear in operations(),
        // marked failed.
        operations_.push_back({std::string(name), std::string(target), std::move(detail), error.has_value()});
    }
    if (error) return support::fail(*error);
    return {};
}

// check runs first, so an injected failure is recorded and returned before the window is looked
// up. A missing window is reported afterward, although its operation is already recorded as not
// failed. change runs with state_mutex_ held, so it must not call methods that take that lock.
support::Result<void> HeadlessBackend::window_op(std::string_view name, std::string_view label, std::string detail,
                                                 const std::function<void(WindowState&)>& change) {
    if (auto ok = check(name, label, std::move(detail)); !ok) return ok;
    std::lock_guard lock(state_mutex_);
    auto found = windows_.find(label);
    if (found == windows_.end()) return std::unexpected(no_window(label));
    // A null change, as start_dragging passes, only checks that the window exists.
    if (change) change(found->second);
    return {};
}

void HeadlessBackend::fail(std::string operation, std::string error, std::optional<std::string> target,
                           std::size_t passes) {
    std::lock_guard lock(state_mutex_);
    // There is one entry per operation name: a second fail for the same operation replaces the
    // first, including its target and remaining passes.
    failures_.insert_or_assign(std::move(operation), Failure{std::move(target), std::move(error), passes});
}

void HeadlessBackend::clear_failures() {
    std::lock_guard lock(state_mutex_);
    failures_.clear();
}

support::Result<void> HeadlessBackend::create_window(const WindowSpec& spec) {
    // check runs before the label test, so a taken label is recorded as a successful create_window
    // yet returns an error.
    if (auto ok = check("create_window", spec.record.label, spec.start_url); !ok) return ok;
    {
        std::lock_guard lock(state_mutex_);
        if (windows_.contains(spec.record.label)) return support::fail("window label taken");
        WindowState state;
        state.record = spec.record;
        state.init_scripts = spec.init_scripts;
        state.icon = spec.icon;
        state.visible = spec.record.visible;
        // A window starts focused only when it is both visible and asked to take focus.
        state.focused = spec.record.visible && spec.record.focus;
        state.always_on_top = spec.record.always_on_top;
        // A hidden window created with load_when_shown keeps its start URL in unloaded_page and
        // loads nothing now; show loads it later.
        if (spec.load_when_shown && !spec.record.visible) state.unloaded_page = spec.start_url;
        const bool wait = state.unloaded_page.has_value();
        windows_.emplace(spec.record.label, std::move(state));
        // Returning here skips the first navigation. Otherwise the navigation below runs after
        // this scope closes, because request_navigation takes state_mutex_ itself.
        if (wait) return {};
    }
    // The first load goes through the navigation decision like any other.
    request_navigation(spec.record.label, spec.start_url);
    return {};
}

support::Result<void> HeadlessBackend::destroy_window(std::string_view label) {
    if (auto ok = check("destroy_window", label, ""); !ok) return ok;
    {
        std::lock_guard lock(state_mutex_);
        // erase returns 0 for an unknown label, which is reported as a missing window.
        if (windows_.erase(std::string(label)) == 0) return std::unexpected(no_window(label));
    }
    // The host is told only after the lock is released, so its handler runs without state_mutex_
    // held.
    if (host_) host_->window_event(label, WindowEvent{WindowEvent::Kind::Destroyed});
    return {};
}

support::Result<void> HeadlessBackend::show(std::string_view label) {
    std::optional<std::string> first_page;
    // The pending first page is taken out inside the change, under the lock, and is navigated to
    // once the lock is released. The exchange makes a second show load nothing.
    auto shown = window_op("show", label, "", [&](WindowState& w) {
        w.visible = true;
        first_page = std::exchange(w.unloaded_page, std::nullopt);
    });
    // The page loads only when the show succeeds. When check fails, the change never runs and
    // unloaded_page stays for the next show.
    if (shown && first_page) request_navigation(label, *first_page);
    return shown;
}

support::Result<void> HeadlessBackend::hide(std::string_view label) {
    // Hiding also drops focus; minimized is left as it is.
    return window_op("hide", label, "", [](WindowState& w) {
        w.visible = false;
        w.focused = false;
    });
}

support::Result<void> HeadlessBackend::set_focus(std::string_view label) {
    // Focus is set even on a hidden window; visibility is left as it is.
    return window_op("set_focus", label, "", [](WindowState& w) { w.focused = true; });
}

support::Result<void> HeadlessBackend::unminimize(std::string_view label) {
    return window_op("unminimize", label, "", [](WindowState& w) { w.minimized = false; });
}

// Queries go through check like commands do, so they are recorded and can also be made to fail.
support::Result<bool> HeadlessBackend::is_visible(std::string_view label) {
    bool visible = false;
    if (auto ok = window_op("is_visible", label, "", [&](WindowState& w) { visible = w.visible; }); !ok) {
        return std::unexpected(ok.error());
    }
    return visible;
}

support::Result<void> HeadlessBackend::set_always_on_top(std::string_view label, bool on_top) {
    return window_op("set_always_on_top", label, on_top ? "true" : "false",
                     [on_top](WindowState& w) { w.always_on_top = on_top; });
}

support::Result<void> HeadlessBackend::navigate(std::string_view label, std::string_view url) {
    // An explicit navigation discards a pending first page, so a later show does not load the
    // start URL over it.
    auto replace_unloaded = [](WindowState& w) { w.unloaded_page.reset(); };
    if (auto ok = window_op("navigate", label, std::string(url), replace_unloaded); !ok) return ok;
    // The window's url changes only if the host allows the navigation.
    request_navigation(label, url);
    return {};
}

support::Result<void> HeadlessBackend::eval(std::string_view label, std::string_view script) {
    return window_op("eval", label, std::string(script),
                     [&](WindowState& w) { w.evaluated_scripts.emplace_back(script); });
}

support::Result<void> HeadlessBackend::start_dragging(std::string_view label) {
    return window_op("start_dragging", label, "", nullptr);
}

support::Result<void> HeadlessBackend::deliver_page_event(std::string_view label, const PageEvent& event) {
    // The detail joins the event name and payload with one space.
    return window_op("page_event", label, event.name + " " + event.payload,
                     [&](WindowState& w) { w.events.push_back(event); });
}

support::Result<void> HeadlessBackend::create_menu_element(const MenuElement& element) {
    std::string_view name;
    switch (element.kind) {
        case MenuElement::Kind::Item: name = "create_menu_item"; break;
        case MenuElement::Kind::Predefined: name = "create_menu_predefined"; break;
        case MenuElement::Kind::Separator: name = "create_menu_separator"; break;
        case MenuElement::Kind::Submenu: name = "create_submenu"; break;
        case MenuElement::Kind::FinishSubmenu: name = "finish_submenu"; break;
        case MenuElement::Kind::Menu: name = "create_menu"; break;
    }
    // Only the call is recorded; no menu state is kept for individual elements.
    return check(name, element.name, "");
}

support::Result<void> HeadlessBackend::set_app_menu(const Menu& menu) {
    // The target is empty, so only a set_app_menu failure with no target, or an empty one, can
    // match.
    if (auto ok = check("set_app_menu", "", ""); !ok) return ok;
    std::lock_guard lock(state_mutex_);
    app_menu_ = menu;
    return {};
}

support::Result<void> HeadlessBackend::create_tray(const TraySpec& spec) {
    if (auto ok = check("create_tray", spec.id, spec.tooltip.value_or("")); !ok) return ok;
    std::lock_guard lock(state_mutex_);
    // A repeated id replaces the earlier tray wholesale.
    trays_.insert_or_assign(spec.id, spec);
    return {};
}

support::Result<void> HeadlessBackend::set_tray_menu(std::string_view id, const std::optional<Menu>& menu) {
    if (auto ok = check("set_tray_menu", id, ""); !ok) return ok;
    std::lock_guard lock(state_mutex_);
    auto found = trays_.find(id);
    // A missing tray is reported after the call was already recorded as successful.
    if (found == trays_.end()) return support::fail(fmt::format("no tray {}", id));
    found->second.menu = menu;
    return {};
}

support::Result<void> HeadlessBackend::set_tray_tooltip(std::string_view id, const std::optional<std::string>& tooltip) {
    if (auto ok = check("set_tray_tooltip", id, tooltip.value_or("")); !ok) return ok;
    std::lock_guard lock(state_mutex_);
    auto found = trays_.find(id);
    if (found == trays_.end()) return support::fail(fmt::format("no tray {}", id));
    // Passing nullopt clears the tooltip.
    found->second.tooltip = tooltip;
    return {};
}

support::Result<void> HeadlessBackend::show_message_dialog(const MessageDialog& dialog,
                                                           std::function<void(DialogAnswer)> done) {
    // The target is the parent window's label, empty for a dialog without a parent; the detail is
    // the title.
    if (auto ok = check("show_message_dialog", dialog.parent_window.value_or(""), dialog.title); !ok) return ok;
    std::lock_guard lock(state_mutex_);
    // dialogs_ and dialog_callbacks_ are pushed together, so one index names the same dialog in
    // both; answer_dialog relies on this.
    dialogs_.push_back({dialog, false});
    dialog_callbacks_.push_back(std::move(done));
    return {};
}

support::Result<void> HeadlessBackend::relaunch(const std::vector<std::string>& arguments) {
    std::string detail;
    // Arguments are joined with single spaces, so {"--a", "b"} gives "--a b".
    for (const auto& arg : arguments) detail += (detail.empty() ? "" : " ") + arg;
    return check("relaunch", "", detail);
}

std::vector<Operation> HeadlessBackend::operations() const {
    std::lock_guard lock(state_mutex_);
    return operations_;
}

std::vector<std::string> HeadlessBackend::operation_names() const {
    std::lock_guard lock(state_mutex_);
    std::vector<std::string> names;
    // An operation without a target is listed by name alone, such as "quit"; otherwise as "show
    // main".
    for (const auto& op : operations_) names.push_back(op.target.empty() ? op.name : op.name + " " + op.target);
    return names;
}

void HeadlessBackend::clear_operations() {
    std::lock_guard lock(state_mutex_);
    operations_.clear();
}

bool HeadlessBackend::has_window(std::string_view label) const {
    std::lock_guard lock(state_mutex_);
    return windows_.contains(label);
}

std::optional<WindowState> HeadlessBackend::window(std::string_view label) const {
    std::lock_guard lock(state_mutex_);
    auto found = windows_.find(label);
    if (found == windows_.end()) return std::nullopt;
    // Returns a copy, so later changes to the window are not seen through it.
    return found->second;
}

std::optional<Menu> HeadlessBackend::app_menu() const {
    std::lock_guard lock(state_mutex_);
    return app_menu_;
}

std::optional<TraySpec> HeadlessBackend::tray(std::string_view id) const {
    std::lock_guard lock(state_mutex_);
    auto found = trays_.find(id);
    if (found == trays_.end()) return std::nullopt;
    return found->second;
}

std::vector<DialogState> HeadlessBackend::dialogs() const {
    std::lock_guard lock(state_mutex_);
    return dialogs_;
}

}  // namespace framework::headless
