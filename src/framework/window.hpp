#pragma once

// Windows by label. A window handle keeps only the label: every operation
// looks the window up when it runs and fails with "window not found" once it
// is gone. Building and operating windows happens on the event-loop thread;
// elsewhere the operations fail with "not on the event-loop thread" (post the
// work with AppHandle::post instead).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/window_record.hpp"
#include "support/error.hpp"

namespace framework {

namespace detail { class AppCore; }
class AppHandle;

struct InitScript {
    std::string source;
    bool main_frame_only = true;

    friend bool operator==(const InitScript&, const InitScript&) = default;
};

// Answers whether the webview may navigate to the URL.
using NavigationHandler = std::function<bool(const std::string& url)>;

struct NewWindowFeatures {
    std::optional<double> width;
    std::optional<double> height;
};

// No webview of this framework opens a second window by itself.
enum class NewWindowResponse { Deny };

using NewWindowHandler =
    std::function<NewWindowResponse(const std::string& url, const NewWindowFeatures& features)>;

class Window {
public:
    Window(std::shared_ptr<detail::AppCore> core, std::string label);

    const std::string& label() const { return label_; }
    // The application the window belongs to.
    AppHandle app() const;

    support::Result<void> show() const;
    support::Result<void> hide() const;
    support::Result<void> set_focus() const;
    support::Result<void> unminimize() const;
    support::Result<bool> is_visible() const;
    support::Result<void> set_always_on_top(bool on_top) const;
    // Loads an absolute URL in the window's webview.
    support::Result<void> navigate(std::string_view url) const;
    // Runs a script in the window's webview main frame; no result.
    support::Result<void> eval(std::string_view script) const;
    // Asks the window to close, as its close button does.
    support::Result<void> close() const;
    support::Result<void> start_dragging() const;

private:
    std::shared_ptr<detail::AppCore> core_;
    std::string label_;
};

class WindowBuilder {
public:
    WindowBuilder(const AppHandle& app, WindowRecord record);

    // The builder for the context's record of `label`; "window not found"
    // when the context has none.
    static support::Result<WindowBuilder> from_config(const AppHandle& app, std::string_view label);

    WindowRecord& record() { return record_; }
    const WindowRecord& record() const { return record_; }

    // At most one of each; a later one replaces an earlier one.
    WindowBuilder& on_navigation(NavigationHandler handler);
    WindowBuilder& on_new_window(NewWindowHandler handler);

    // Runs before the page's own scripts, in the main frame only or in every frame.
    WindowBuilder& initialization_script(std::string source);
    WindowBuilder& initialization_script_for_all_frames(std::string source);

    // A window made hidden makes its webview and loads its first page when
    // it is first shown (or navigated), so it costs no webview, page or web
    // process until wanted.
    WindowBuilder& load_when_shown();

    // Creates the window and its webview. Fails when the label is taken, off
    // the event-loop thread, or when the backend refuses.
    support::Result<Window> build();

private:
    std::shared_ptr<detail::AppCore> core_;
    WindowRecord record_;
    NavigationHandler navigation_handler_;
    NewWindowHandler new_window_handler_;
    std::vector<InitScript> scripts_;
    bool load_when_shown_ = false;
};

}  // namespace framework
