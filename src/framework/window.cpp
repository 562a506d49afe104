/*
 * Window handles and their builder both go through the application core. A builder collects the
 * window record, the two handlers, the initialization scripts and the load-when-shown flag, and
 * hands them to the core's create_window; the handle made afterwards keeps only the core and the
 * label. Each window operation except close goes through on_window, which checks the label with
 * the core, takes the backend and runs one backend call.
 */
#include "framework/window.hpp"

#include <utility>

#include "framework/app_core.hpp"
#include "framework/app_handle.hpp"

namespace framework {

Window::Window(std::shared_ptr<detail::AppCore> core, std::string label)
    : core_(std::move(core)), label_(std::move(label)) {}

AppHandle Window::app() const { return AppHandle(core_); }

namespace {

// Returns whatever the backend call returns, so one helper serves both Result<void> and
// Result<bool> calls. Errors come in three kinds: the core's check error as it is, "window not
// found" when there is no backend, and a backend failure with "runtime error: " in front, e.g. a
// backend message "x" becomes "runtime error: x".
template <class Op>
auto on_window(const std::shared_ptr<detail::AppCore>& core, const std::string& label, Op op)
    -> decltype(op(std::declval<Backend&>())) {
    if (auto ok = core->check_window(label); !ok) return std::unexpected(ok.error());
    auto backend = core->backend();
    if (!backend) return support::fail("window not found");
    auto result = op(*backend);
    // A failure of the window system itself, told apart from a missing window.
    if (!result) return std::unexpected(support::Error{"runtime error: " + result.error().message});
    return result;
}

}  // namespace

support::Result<void> Window::show() const {
    // The lambda captures by reference; it runs within on_window, while this handle and its label
    // are alive.
    return on_window(core_, label_, [&](Backend& b) { return b.show(label_); });
}

support::Result<void> Window::hide() const {
    return on_window(core_, label_, [&](Backend& b) { return b.hide(label_); });
}

support::Result<void> Window::set_focus() const {
    return on_window(core_, label_, [&](Backend& b) { return b.set_focus(label_); });
}

support::Result<void> Window::unminimize() const {
    return on_window(core_, label_, [&](Backend& b) { return b.unminimize(label_); });
}

support::Result<bool> Window::is_visible() const {
    return on_window(core_, label_, [&](Backend& b) { return b.is_visible(label_); });
}

support::Result<void> Window::set_always_on_top(bool on_top) const {
    return on_window(core_, label_, [&](Backend& b) { return b.set_always_on_top(label_, on_top); });
}

support::Result<void> Window::navigate(std::string_view url) const {
    return on_window(core_, label_, [&](Backend& b) { return b.navigate(label_, url); });
}

support::Result<void> Window::eval(std::string_view script) const {
    return on_window(core_, label_, [&](Backend& b) { return b.eval(label_, script); });
}

// Goes to the core's close_window directly, skipping the label and backend checks of on_window, so
// its errors are the core's own.
support::Result<void> Window::close() const { return core_->close_window(label_); }

support::Result<void> Window::start_dragging() const {
    return on_window(core_, label_, [&](Backend& b) { return b.start_dragging(label_); });
}

WindowBuilder::WindowBuilder(const AppHandle& app, WindowRecord record)
    : core_(app.core()), record_(std::move(record)) {}

support::Result<WindowBuilder> WindowBuilder::from_config(const AppHandle& app, std::string_view label) {
    const auto* record = app.context().window_record(label);
    if (record == nullptr) return support::fail("window not found");
    return WindowBuilder(app, *record);
}

WindowBuilder& WindowBuilder::on_navigation(NavigationHandler handler) {
    navigation_handler_ = std::move(handler);
    return *this;
}

WindowBuilder& WindowBuilder::on_new_window(NewWindowHandler handler) {
    new_window_handler_ = std::move(handler);
    return *this;
}

WindowBuilder& WindowBuilder::initialization_script(std::string source) {
    // true here means main frame only; scripts keep the order they were added in.
    scripts_.push_back({std::move(source), true});
    return *this;
}

WindowBuilder& WindowBuilder::initialization_script_for_all_frames(std::string source) {
    scripts_.push_back({std::move(source), false});
    return *this;
}

WindowBuilder& WindowBuilder::load_when_shown() {
    load_when_shown_ = true;
    return *this;
}

support::Result<Window> WindowBuilder::build() {
    // Copied first so the handle keeps the label the core was given.
    std::string label = record_.label;
    if (auto created =
            core_->create_window(record_, navigation_handler_, new_window_handler_, scripts_, load_when_shown_);
        !created) {
        return std::unexpected(created.error());
    }
    return Window(core_, std::move(label));
}

}  // namespace framework
