#pragma once

// One WebKitGTK webview and what the framework needs of it: init scripts,
// the command and console message handlers, navigation and new-window
// decisions, and the URL of the document that is actually shown.

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/backend.hpp"
#include "framework/gtk/glib_ptr.hpp"
#include "framework/gtk/message_reply.hpp"

namespace framework::gtk {

inline constexpr const char* kIpcHandler = "ipc";

// What a page view reports; called on the event-loop thread.
class PageHost {
public:
    virtual ~PageHost() = default;
    virtual NavigationDecision page_navigation(std::string_view label, std::string_view url) = 0;
    virtual void page_new_window(std::string_view label, std::string_view url) = 0;
    // A command message; `reply` settles the promise of the page that posted
    // it, and only that page's.
    virtual void page_message(std::string_view label, std::string_view text, std::string_view page_url,
                              std::shared_ptr<MessageReply> reply) = 0;
};

class PageView {
public:
    // Without `gl_compositing` pages are composited without GL (compositing.hpp).
    PageView(PageHost& host, std::string label, WebKitWebContext* context, const std::vector<InitScript>& scripts,
             bool gl_compositing);
    ~PageView();

    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
    WebKitWebView* view() const { return view_.get(); }

    // Blocks the network guard's requests in every frame of this view.
    void add_guard(WebKitUserContentFilter* guard);
    // Until the view's first page has committed, a later load waits for it:
    // a fresh view can drop a load that replaces its first one while its
    // web process is still starting, and stay blank.
    void load(const std::string& url);
    // Runs the script in the main frame; the result is dropped.
    void eval(std::string_view script);

    // The URL of the committed document, which a command is attributed to;
    // the view's own URL already names a navigation that is only starting.
    const std::string& committed_url() const { return committed_url_; }

private:
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     void* self);
    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, void* self);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, void* self);
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, void* self);
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, void* self);
    // The first page has committed, failed, been refused or lost its web
    // process: a load that waited goes now.
    void first_load_over();
    static void on_uri_changed(GObject* view, GParamSpec* spec, void* self);
    static gboolean on_ipc_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                                   void* self);
    static void on_console_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result, void* self);

    void decide_navigation(WebKitPolicyDecision* decision, const std::string& url);

    PageHost& host_;
    std::string label_;
    ObjectRef<WebKitUserContentManager> content_;
    ObjectRef<WebKitWebView> view_;
    std::string committed_url_ = "about:blank";
    bool first_load_started_ = false;
    bool first_load_over_ = false;
    std::optional<std::string> waiting_load_;
};

}  // namespace framework::gtk
