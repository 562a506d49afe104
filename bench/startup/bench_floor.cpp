// The floor: a bare WebKitGTK program showing the shell's offline page with
// the shell's content security policy in a window of the main window's
// size, with nothing else. Local pages come from a folder over the same
// custom scheme the shell uses; any other URL (the hosted case) is loaded
// as it is.
// Usage: bench_floor PAGES_FOLDER URL default|never|software
//   default: WebKit's own compositing policy; never: compositing off;
//   software: compositing off, and frames handed over in shared memory
//   rather than through WebKit's DMA-BUF renderer, which sets up GL in
//   this process (what the shell does on a machine without a GPU).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "paint_report.hpp"

namespace {

std::string pages;
std::string policy;
bench::PaintReport report{"floor"};

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

const char* type_of(std::string_view path) {
    if (path.ends_with(".html")) return "text/html";
    if (path.ends_with(".js")) return "text/javascript";
    if (path.ends_with(".css")) return "text/css";
    return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, void*) {
    const std::string path = webkit_uri_scheme_request_get_path(request);
    auto* body = new std::string(read_file(pages + path));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](void* p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, type_of(path));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (path.ends_with(".html")) soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_STARTED) bench::page_started(report);
    if (event == WEBKIT_LOAD_FINISHED) bench::page_loaded(view, report);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    std::fprintf(stderr, "load of %s failed: %s\n", uri, error->message);
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    (void)bench::start_ns();
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PAGES_FOLDER URL default|never|software\n", argv[0]);
        return 2;
    }
    pages = argv[1];
    policy = read_file(pages + "/csp.txt");
    const std::string url = argv[2];
    const std::string compositing = argv[3];
    report.extra["compositing"] = compositing;
    if (compositing == "software") g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
    gtk_init(nullptr, nullptr);

    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "app", &serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    if (compositing == "never" || compositing == "software") {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(&on_load_failed), nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Kestrelvane");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 840);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, url.c_str());
    gtk_main();
    return 0;
}
