#pragma once

// An in-process backend for tests. It records every operation in order, can
// make any operation fail, and can play a page: invoke a command, ask for a
// navigation or a new window, close a window, pick a menu item, answer a
// dialog. The thread that constructs it is the event-loop thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/backend.hpp"

namespace framework::headless {

struct Operation {
    std::string name;    // "create_window", "show", "navigate", "eval", ...
    std::string target;  // window label, tray id, or empty
    std::string detail;  // URL, script, flag, ...
    bool failed = false;

    friend bool operator==(const Operation&, const Operation&) = default;
};

struct WindowState {
    WindowRecord record;
    std::vector<InitScript> init_scripts;
    std::optional<Image> icon;
    std::string url = "about:blank";
    // The first page of a window made to load it at its first show, until then.
    std::optional<std::string> unloaded_page;
    bool visible = false;
    bool focused = false;
    bool minimized = false;
    bool always_on_top = false;
    std::vector<std::string> evaluated_scripts;
    std::vector<PageEvent> events;
};

struct DialogState {
    MessageDialog dialog;
    bool answered = false;
};

class HeadlessBackend;

// The answer a played page waits for.
// An answer as the page sees it, with object members compared by key.
using PageAnswer = std::expected<nlohmann::json, std::string>;

class PendingAnswer {
public:
    struct State;

    PendingAnswer(std::shared_ptr<State> state, HeadlessBackend* backend);

    bool ready() const;
    // Waits at most `timeout`; on the loop thread it runs the loop meanwhile.
    std::optional<PageAnswer> wait(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // The answered value as compact JSON text, members in the order sent;
    // nothing before an answer or for an error.
    std::optional<std::string> value_text() const;
    // How many answers arrived (more than one would be a fault).
    int answer_count() const;

private:
    std::shared_ptr<State> state_;
    HeadlessBackend* backend_;
};

struct PageCall {
    PageCall(std::string command_, nlohmann::json args_ = nlohmann::json::object(),
             std::optional<std::string> webview_label_ = std::nullopt, std::optional<std::string> url_ = std::nullopt)
        : command(std::move(command_)),
          args(std::move(args_)),
          webview_label(std::move(webview_label_)),
          url(std::move(url_)) {}

    std::string command;
    nlohmann::json args = nlohmann::json::object();
    std::optional<std::string> webview_label;  // default: the window's label
    std::optional<std::string> url;            // default: the window's current URL
};

class HeadlessBackend final : public Backend {
public:
    HeadlessBackend();
    ~HeadlessBackend() override;

    // ---- Backend
    void attach(BackendHost* host) override;
    void run() override;
    void quit() override;
    void post(std::function<void()> task) override;
    bool is_loop_thread() const override;
    std::string ipc_transport() const override;
    support::Result<void> create_window(const WindowSpec& spec) override;
    support::Result<void> destroy_window(std::string_view label) override;
    support::Result<void> show(std::string_view label) override;
    support::Result<void> hide(std::string_view label) override;
    support::Result<void> set_focus(std::string_view label) override;
    support::Result<void> unminimize(std::string_view label) override;
    support::Result<bool> is_visible(std::string_view label) override;
    support::Result<void> set_always_on_top(std::string_view label, bool on_top) override;
    support::Result<void> navigate(std::string_view label, std::string_view url) override;
    support::Result<void> eval(std::string_view label, std::string_view script) override;
    support::Result<void> start_dragging(std::string_view label) override;
    support::Result<void> deliver_page_event(std::string_view label, const PageEvent& event) override;
    // Recorded as create_menu_item, create_menu_predefined,
    // create_menu_separator, create_submenu, finish_submenu or create_menu,
    // its target the element's name.
    support::Result<void> create_menu_element(const MenuElement& element) override;
    support::Result<void> set_app_menu(const Menu& menu) override;
    support::Result<void> create_tray(const TraySpec& spec) override;
    support::Result<void> set_tray_menu(std::string_view id, const std::optional<Menu>& menu) override;
    support::Result<void> set_tray_tooltip(std::string_view id, const std::optional<std::string>& tooltip) override;
    support::Result<void> show_message_dialog(const MessageDialog& dialog,
                                              std::function<void(DialogAnswer)> done) override;
    support::Result<void> relaunch(const std::vector<std::string>& arguments) override;

    // ---- driving the loop (loop thread)
    // Runs queued tasks, and those they queue, until none is left; returns how many ran.
    std::size_t run_pending();
    // Runs the loop until `done` holds, the loop quits, or the time is up.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    bool quit_requested() const;

    // ---- failures: every later call of `operation` (on `target`, when
    // given) fails with `error`, until cleared; the first `passes` of those
    // calls still succeed.
    void fail(std::string operation, std::string error, std::optional<std::string> target = std::nullopt,
              std::size_t passes = 0);
    void clear_failures();

    // ---- inspection (any thread)
    std::vector<Operation> operations() const;
    // Names of the recorded operations, "name target" each.
    std::vector<std::string> operation_names() const;
    void clear_operations();
    bool has_window(std::string_view label) const;
    std::optional<WindowState> window(std::string_view label) const;
    std::optional<Menu> app_menu() const;
    std::optional<TraySpec> tray(std::string_view id) const;
    std::vector<DialogState> dialogs() const;

    // ---- playing a page and the user (loop thread)
    PendingAnswer invoke(std::string_view window_label, PageCall call);
    // The webview is about to navigate: asks the app, then moves on allow.
    NavigationDecision request_navigation(std::string_view label, std::string_view url);
    NewWindowResponse request_new_window(std::string_view label, std::string_view url,
                                         const NewWindowFeatures& features = {});
    // The user presses the window's close button.
    void user_close(std::string_view label);
    void user_minimize(std::string_view label);
    void choose_menu_item(std::string id);
    void tray_icon_event(TrayIconEvent event);
    // The desktop session ends (as a terminating signal tells the GTK backend).
    void end_session();
    // Closes dialog `index` with the answer; false when there is none open.
    bool answer_dialog(std::size_t index, DialogAnswer answer);
    // A request of the page for a local-page URL.
    AssetResponse fetch(std::string_view url);

private:
    support::Result<void> check(std::string_view name, std::string_view target, std::string detail);
    support::Result<void> window_op(std::string_view name, std::string_view label, std::string detail,
                                    const std::function<void(WindowState&)>& change);
    void record(Operation operation);
    bool run_one(std::unique_lock<std::mutex>& lock);

    struct Failure {
        std::optional<std::string> target;
        std::string error;
        std::size_t passes = 0;
    };

    const std::thread::id loop_thread_;
    BackendHost* host_ = nullptr;

    mutable std::mutex queue_mutex_;
    std::condition_variable queue_cv_;
    std::deque<std::function<void()>> queue_;
    bool quit_ = false;

    mutable std::mutex state_mutex_;
    std::vector<Operation> operations_;
    std::map<std::string, Failure, std::less<>> failures_;
    std::map<std::string, WindowState, std::less<>> windows_;
    std::optional<Menu> app_menu_;
    std::map<std::string, TraySpec, std::less<>> trays_;
    std::vector<DialogState> dialogs_;
    std::vector<std::function<void(DialogAnswer)>> dialog_callbacks_;
};

}  // namespace framework::headless
