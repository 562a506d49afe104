/*
 * Wraps a WebKitWebView and its user content manager for one labelled window. The constructor
 * injects the console script before the caller's scripts, registers the ipc handler with replies
 * and the console handler, and connects the view's signals; each handler passes the label to the
 * PageHost. Navigations go through host_.page_navigation, and new-window requests are refused and
 * reported. A load asked for during the first load waits until that load commits or fails, its
 * process ends, or a navigation is refused or served locally. committed_url_ follows the shown
 * document and goes with every ipc message.
 */
#include "framework/gtk/page_view.hpp"

#include <utility>

#include "framework/gtk/network_guard.hpp"
#include "framework/gtk/page_console.hpp"

namespace framework::gtk {

namespace {

// Only a string is read: any other value is not a message of ours.
std::string message_text(JSCValue* value) {
    // A non-string value gives an empty string, which the host still receives.
    if (!jsc_value_is_string(value)) return {};
    GCharPtr text(jsc_value_to_string(value));
    return text ? std::string(text.get()) : std::string();
}

std::string request_url(WebKitNavigationAction* action) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    return uri ? uri : "";
}

}  // namespace

PageView::PageView(PageHost& host, std::string label, WebKitWebContext* context, const std::vector<InitScript>& scripts,
                   bool gl_compositing)
    : host_(host), label_(std::move(label)) {
    content_ = ObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    WebKitUserContentManager* content = content_.get();

    // Each script is released after it is added; the content manager holds its own reference to
    // it.
    auto add_script = [content](const std::string& source, bool main_frame_only) {
        WebKitUserScript* script = webkit_user_script_new(
            source.c_str(),
            main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    };
    // First, so that errors of the other scripts reach the log too.
    add_script(page_console_script(), false);
    for (const auto& script : scripts) add_script(script.source, script.main_frame_only);

    // Commands are answered through the message's own reply: the answer can
    // only reach the promise of the document that asked.
    g_signal_connect(content, "script-message-with-reply-received::ipc", G_CALLBACK(&PageView::on_ipc_message), this);
    g_signal_connect(content, "script-message-received::console", G_CALLBACK(&PageView::on_console_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kIpcHandler, nullptr);
    webkit_user_content_manager_register_script_message_handler(content, kConsoleHandler);

    // sink takes the floating reference, so the view lives as long as view_.
    view_ = ObjectRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr)));
    // Every window request reaches the new-window decision, which refuses
    // it, instead of being dropped silently without a user gesture.
    WebKitSettings* settings = webkit_web_view_get_settings(view_.get());
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    // Hardware acceleration is switched off only when GL compositing is not wanted; otherwise
    // WebKit's default policy stands.
    if (!gl_compositing) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }

    g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(&PageView::on_decide_policy), this);
    g_signal_connect(view_.get(), "create", G_CALLBACK(&PageView::on_create), this);
    g_signal_connect(view_.get(), "load-changed", G_CALLBACK(&PageView::on_load_changed), this);
    g_signal_connect(view_.get(), "load-failed", G_CALLBACK(&PageView::on_load_failed), this);
    g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(&PageView::on_web_process_terminated), this);
    g_signal_connect(view_.get(), "notify::uri", G_CALLBACK(&PageView::on_uri_changed), this);
}

PageView::~PageView() {
    // Handlers are disconnected before unregistering, so no signal reaches an object being
    // destroyed.
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    g_signal_handlers_disconnect_by_data(content_.get(), this);
    webkit_user_content_manager_unregister_script_message_handler(content_.get(), kIpcHandler);
    webkit_user_content_manager_unregister_script_message_handler(content_.get(), kConsoleHandler);
}

void PageView::add_guard(WebKitUserContentFilter* guard) {
    webkit_user_content_manager_add_filter(content_.get(), guard);
}

// For example, load(A) starts at once; load(B) before A commits is stored; a later load(C)
// replaces B, so only the latest waits. Once the first load is over, each URL loads at once.
void PageView::load(const std::string& url) {
    if (first_load_started_ && !first_load_over_) {
        waiting_load_ = url;
        return;
    }
    first_load_started_ = true;
    webkit_web_view_load_uri(view_.get(), url.c_str());
}

void PageView::first_load_over() {
    // Runs its body at most once; every later call returns immediately.
    if (std::exchange(first_load_over_, true)) return;
    if (auto waiting = std::exchange(waiting_load_, std::nullopt)) webkit_web_view_load_uri(view_.get(), waiting->c_str());
}

// Runs the script without waiting for a result and with no callback.
void PageView::eval(std::string_view script) {
    webkit_web_view_evaluate_javascript(view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

// Deny and ServeLocally both end the first-load wait, since an ignored navigation never commits.
// ServeLocally then loads the local-scheme address, which starts at once because the wait has just
// ended. Allow waits for the commit.
void PageView::decide_navigation(WebKitPolicyDecision* decision, const std::string& url) {
    switch (host_.page_navigation(label_, url)) {
        case NavigationDecision::Allow:
            webkit_policy_decision_use(decision);
            return;
        case NavigationDecision::Deny:
            webkit_policy_decision_ignore(decision);
            first_load_over();
            return;
        case NavigationDecision::ServeLocally:
            // Never fetched: the same page comes from the local-page scheme.
            webkit_policy_decision_ignore(decision);
            first_load_over();
            // A URL that local_scheme_equivalent cannot map is just refused.
            if (auto local = local_scheme_equivalent(url)) load(*local);
            return;
    }
}

gboolean PageView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    void* data) {
    auto* self = static_cast<PageView*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            self->decide_navigation(decision, request_url(action));
            // Returning TRUE tells WebKit the decision was made here; other types return FALSE so
            // WebKit applies its own default.
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
            // A link or form that targets a new window.
            auto* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            webkit_policy_decision_ignore(decision);
            self->host_.page_new_window(self->label_, request_url(action));
            return TRUE;
        }
        default:
            return FALSE;
    }
}

GtkWidget* PageView::on_create(WebKitWebView*, WebKitNavigationAction* action, void* data) {
    // window.open: no new view is ever made.
    auto* self = static_cast<PageView*>(data);
    self->host_.page_new_window(self->label_, request_url(action));
    // Returning nullptr means no view is created, so window.open gets no window.
    return nullptr;
}

void PageView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, void* data) {
    auto* self = static_cast<PageView*>(data);
    // Only the commit counts: the URL is then the committed document's, and the first load is
    // over.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    self->committed_url_ = uri ? uri : "";
    self->first_load_over();
}

gboolean PageView::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, void* data) {
    static_cast<PageView*>(data)->first_load_over();
    return FALSE;  // WebKit still shows its error page
}

void PageView::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, void* data) {
    // A web process that ended will never commit, so the wait ends here.
    static_cast<PageView*>(data)->first_load_over();
}

void PageView::on_uri_changed(GObject* object, GParamSpec*, void* data) {
    // While loading, the URL names the navigation under way; otherwise the
    // document itself moved (history.pushState, a fragment).
    auto* view = WEBKIT_WEB_VIEW(object);
    // During a load the uri property already names the pending URL, which would tie messages to a
    // page that is not there yet.
    if (webkit_web_view_is_loading(view)) return;
    const char* uri = webkit_web_view_get_uri(view);
    static_cast<PageView*>(data)->committed_url_ = uri ? uri : "";
}

gboolean PageView::on_ipc_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  void* data) {
    auto* self = static_cast<PageView*>(data);
    // The reply is shared so the host can answer later; if the last copy goes unanswered, its
    // destructor releases the reply.
    auto answer = std::make_shared<MessageReply>(reply, jsc_value_get_context(value));
    self->host_.page_message(self->label_, message_text(value), self->committed_url_, std::move(answer));
    // Returning TRUE keeps the page's promise pending until the MessageReply answers or is
    // released.
    return TRUE;
}

void PageView::on_console_message(WebKitUserContentManager*, WebKitJavascriptResult* result, void* data) {
    auto* self = static_cast<PageView*>(data);
    forward_console_message(self->label_, message_text(webkit_javascript_result_get_js_value(result)));
}

}  // namespace framework::gtk
