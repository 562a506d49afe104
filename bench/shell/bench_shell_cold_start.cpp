// Cold start of the whole shell: from the moment the process was launched
// (KV_BENCH_T0_NS, set by scripts/bench-shell.sh just before) to `main`
// having loaded the offline page and then painted it (two animation frames
// after the load). Run without network, so the probe fails at once. Prints
// one JSON line and ends the process.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/run.hpp"

namespace {

std::int64_t realtime_ns() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

const std::int64_t start_ns = [] {
    const char* given = std::getenv("KV_BENCH_T0_NS");
    return given ? std::strtoll(given, nullptr, 10) : realtime_ns();
}();

double since_start_ms() { return static_cast<double>(realtime_ns() - start_ns) / 1e6; }

double loaded_ms = 0;

[[noreturn]] void report(double painted_ms, const std::string& error) {
    nlohmann::json line{{"program", "shell"}, {"loaded_ms", loaded_ms}, {"painted_ms", painted_ms}};
    if (!error.empty()) line["error"] = error;
    std::puts(line.dump().c_str());
    std::fflush(nullptr);
    std::_Exit(error.empty() ? 0 : 1);
}

void on_painted(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    const double painted_ms = since_start_ms();
    if (value) g_object_unref(value);
    report(painted_ms, error ? error->message : "");
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    const char* uri = webkit_web_view_get_uri(view);
    // Only the offline page counts; the run has no network, so nothing else should load.
    if (!uri || std::string(uri) != "app://localhost/index.html") return;
    loaded_ms = since_start_ms();
    webkit_web_view_call_async_javascript_function(
        view, "return new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));", -1,
        nullptr, nullptr, nullptr, nullptr, &on_painted, nullptr);
}

WebKitWebView* web_view_in(GtkWidget* widget) {
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    WebKitWebView* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child && !found; child = child->next) found = web_view_in(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
}

// Watches for `main` to appear, then follows its webview's loads.
gboolean find_main(gpointer) {
    GList* windows = gtk_window_list_toplevels();
    WebKitWebView* view = nullptr;
    for (GList* item = windows; item && !view; item = item->next) {
        const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
        if (title && std::string(title) == "Kestrelvane") view = web_view_in(GTK_WIDGET(item->data));
    }
    g_list_free(windows);
    if (!view) return G_SOURCE_CONTINUE;
    g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), nullptr);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
    g_timeout_add(1, &find_main, nullptr);
    kestrelvane::run();
}
