// The whole shell as the user starts it, with its measurement: when `main`
// (the window titled "Kestrelvane") has loaded its first page and painted
// it. The driver starts it without network for the offline page, or with
// the hosted application on loopback; KV_BENCH_CA then names the test CA
// the start-up probe trusts.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>

#include "lib/run.hpp"
#include "paint_report.hpp"
#include "shell/window/probe.hpp"

namespace {

bench::PaintReport report{"shell"};

bool in_main_window(GtkWidget* view) {
    GtkWidget* top = gtk_widget_get_toplevel(view);
    const char* title = GTK_IS_WINDOW(top) ? gtk_window_get_title(GTK_WINDOW(top)) : nullptr;
    return title && std::string(title) == "Kestrelvane";
}

// Every view's load-changed passes here: no polling for the window.
gboolean on_any_load_changed(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 2) return TRUE;
    auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
    const auto event = static_cast<WebKitLoadEvent>(g_value_get_enum(&values[1]));
    const char* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_STARTED && in_main_window(GTK_WIDGET(view))) bench::page_started(report);
    if (event == WEBKIT_LOAD_FINISHED && in_main_window(GTK_WIDGET(view)) && uri && std::string(uri) != "about:blank") {
        report.extra["url"] = uri;
        bench::page_loaded(view, report);
    }
    return TRUE;
}

gboolean watch_views(gpointer) {
    g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
    g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0, &on_any_load_changed,
                               nullptr, nullptr);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
    (void)bench::start_ns();
    if (const char* ca = std::getenv("KV_BENCH_CA")) kestrelvane::shell::window::set_probe_test_ca_file(ca);
    // Runs with the loop's first turn, before any page has started loading.
    g_idle_add_full(G_PRIORITY_HIGH, &watch_views, nullptr, nullptr);
    kestrelvane::run();
}
