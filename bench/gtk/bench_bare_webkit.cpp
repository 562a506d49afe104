// The floor: a bare WebKitGTK program that serves the benchmark page from a
// custom scheme and answers a plain message handler by script evaluation.

#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "bench_page.hpp"
#include "bench_report.hpp"

namespace {

// Written when the page's "loaded:" message arrives and read when "results:" arrives, so it stays
// 0 if the results come without a prior load message.
double startup_ms = 0;

// Any path other than "/bench.js" is answered with the page. g_bytes_new_static does not copy,
// which holds here because kPage and kScript are string literals that live for the whole program.
void serve(WebKitURISchemeRequest* request, void*) {
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    const bool script = path == "/bench.js";
    const char* body = script ? bench::kScript : bench::kPage;
    GBytes* bytes = g_bytes_new_static(body, std::char_traits<char>::length(body));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, script ? "text/javascript" : "text/html");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Only the HTML document carries the policy header, since the document's policy also governs
    // the script it loads.
    if (!script) soup_message_headers_append(headers, "Content-Security-Policy", bench::kPolicy);
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// The page posts strings of the form "kind:payload". For a ping, the payload is pasted into script
// text: "ping:42" becomes "window.__benchAnswer(42);", which settles the page's one pending call
// so that its next call can start.
void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, void* data) {
    auto* view = static_cast<WebKitWebView*>(data);
    char* raw = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    const std::string text = raw;
    g_free(raw);
    if (text.starts_with("ping:")) {
        const std::string script = "window.__benchAnswer(" + text.substr(5) + ");";
        // No result callback is given; the round trip ends when the page's __benchAnswer runs, not
        // when the evaluation reports back.
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    } else if (text.starts_with("loaded:")) {
        startup_ms = static_cast<double>(bench::realtime_ns() - bench::start_ns()) / 1e6;
    } else if (text.starts_with("results:")) {
        // substr(8) drops "results:"; the false argument makes parse return a discarded value
        // instead of throwing on malformed JSON.
        auto results = nlohmann::json::parse(text.substr(8), nullptr, false);
        std::puts(bench::report("bare", startup_ms, results).c_str());
        // Ends gtk_main below, after which main releases the window, content manager and context.
        gtk_main_quit();
    }
}

}  // namespace

int main(int argc, char** argv) {
    (void)bench::start_ns();
    // start_ns was already called above, so without a driver-set time the measured start-up
    // includes GTK and WebKit setup.
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    // Every app: URL, including the one loaded below, is answered by serve.
    webkit_web_context_register_uri_scheme(context, "app", &serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "app");
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    // The "::bench" detail matches the handler name registered next, which is the name the page
    // posts to through window.webkit.messageHandlers.bench. The view is passed as data so
    // on_message can evaluate script in it.
    g_signal_connect(content, "script-message-received::bench", G_CALLBACK(&on_message), view);
    webkit_user_content_manager_register_script_message_handler(content, "bench");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    // From here on, everything is driven by the page's messages; gtk_main returns only after
    // "results:".
    webkit_web_view_load_uri(view, "app://localhost/index.html");
    gtk_main();
    gtk_widget_destroy(window);
    g_object_unref(content);
    g_object_unref(context);
    return 0;
}
