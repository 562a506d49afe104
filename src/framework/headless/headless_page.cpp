// Playing a page and the user on the headless backend.

#include "framework/headless/headless_backend.hpp"
#include "framework/headless/pending_answer_state.hpp"

namespace framework::headless {

PendingAnswer HeadlessBackend::invoke(std::string_view window_label, PageCall call) {
    auto state = std::make_shared<PendingAnswer::State>();
    InvokeMessage message;
    message.command = std::move(call.command);
    message.body = std::move(call.args);
    message.window_label = std::string(window_label);
    // The webview label defaults to the window label. The URL comes from the call, or else from
    // the window's current URL, and stays empty when no such window exists.
    message.webview_label = call.webview_label.value_or(std::string(window_label));
    if (call.url) {
        message.url = std::move(*call.url);
    } else if (auto current = window(window_label)) {
        message.url = current->url;
    }
    // Recorded immediately with the command as detail, before the command runs.
    record({"invoke", std::string(window_label), message.command, false});
    // Commands arrive through the loop, as a real webview's messages do.
    post([this, state, message = std::move(message)]() mutable {
        // Without an attached host the answer settles with an error, so a waiting caller does not
        // time out.
        if (!host_) {
            state->settle(std::unexpected(std::string("no application")));
            return;
        }
        // The response callback holds its own reference to state, so it may settle after this
        // PendingAnswer is gone.
        host_->invoke(std::move(message), [state](InvokeResponse response) { state->settle(std::move(response)); });
    });
    // Nothing runs until the loop is driven, for example by PendingAnswer::wait or run_pending.
    return PendingAnswer(state, this);
}

NavigationDecision HeadlessBackend::request_navigation(std::string_view label, std::string_view url) {
    // Without a host, every navigation is denied.
    NavigationDecision decision = host_ ? host_->decide_navigation(label, url) : NavigationDecision::Deny;
    const char* outcome = decision == NavigationDecision::Allow          ? "allow"
                          : decision == NavigationDecision::ServeLocally ? "serve_locally"
                                                                         : "deny";
    record({"navigation", std::string(label), std::string(url) + " " + outcome, false});
    // Allow and ServeLocally both set the window's url; Deny leaves it. An unknown label is still
    // recorded but changes no state.
    if (decision != NavigationDecision::Deny) {
        std::lock_guard lock(state_mutex_);
        auto found = windows_.find(label);
        if (found != windows_.end()) found->second.url = std::string(url);
    }
    return decision;
}

NewWindowResponse HeadlessBackend::request_new_window(std::string_view label, std::string_view url,
                                                      const NewWindowFeatures& features) {
    // Only the request is recorded; the host's response is returned but not recorded.
    record({"new_window", std::string(label), std::string(url), false});
    return host_ ? host_->new_window_requested(label, url, features) : NewWindowResponse::Deny;
}

void HeadlessBackend::user_close(std::string_view label) {
    // This only asks the host; the window stays until destroy_window removes it.
    if (host_) host_->window_event(label, WindowEvent{WindowEvent::Kind::CloseRequested});
}

void HeadlessBackend::end_session() {
    if (host_) host_->session_ending();
}

void HeadlessBackend::user_minimize(std::string_view label) {
    // Not recorded and not subject to failures; minimizing also clears focus, and unknown labels
    // are ignored.
    std::lock_guard lock(state_mutex_);
    auto found = windows_.find(label);
    if (found != windows_.end()) {
        found->second.minimized = true;
        found->second.focused = false;
    }
}

void HeadlessBackend::choose_menu_item(std::string id) {
    if (host_) host_->menu_event(MenuEvent{std::move(id)});
}

void HeadlessBackend::tray_icon_event(TrayIconEvent event) {
    if (host_) host_->tray_icon_event(event);
}

bool HeadlessBackend::answer_dialog(std::size_t index, DialogAnswer answer) {
    std::function<void(DialogAnswer)> done;
    {
        std::lock_guard lock(state_mutex_);
        // Each dialog is answered at most once; a repeated answer or an out-of-range index returns
        // false.
        if (index >= dialogs_.size() || dialogs_[index].answered) return false;
        dialogs_[index].answered = true;
        done = std::move(dialog_callbacks_[index]);
    }
    // The callback runs after the lock is released, so it may call into the backend.
    if (done) done(std::move(answer));
    return true;
}

AssetResponse HeadlessBackend::fetch(std::string_view url) {
    record({"fetch", "", std::string(url), false});
    // Without a host the request is answered with status 503.
    if (!host_) return AssetResponse{503, "text/plain", "no application", {}};
    return host_->local_request(url);
}

}  // namespace framework::headless
