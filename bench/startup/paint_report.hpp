#pragma once

// The one measurement every WebKit program of the comparison reports: the
// moment its page has loaded (WebKit's load finished), and the moment it has
// painted (two animation frames after that, asked of the page from here),
// both in milliseconds from the program's start; and, to tell where the time
// went, when that page's load started. One JSON line on standard
// output; the program then stays up for the memory sample.

#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "../bench_clock.hpp"

namespace bench {

struct PaintReport {
    std::string program;
    nlohmann::json extra = nlohmann::json::object();
    double started_ms = 0;
    double loaded_ms = 0;
    bool reported = false;
};

inline void print_paint(PaintReport& report, double painted_ms, const char* error) {
    if (report.reported) return;
    report.reported = true;
    nlohmann::json line = report.extra;
    line["program"] = report.program;
    line["started_ms"] = report.started_ms;
    line["loaded_ms"] = report.loaded_ms;
    line["painted_ms"] = painted_ms;
    if (error) line["error"] = error;
    std::puts(line.dump().c_str());
    std::fflush(stdout);
}

// Call on WEBKIT_LOAD_STARTED of the measured view: where its page load began.
inline void page_started(PaintReport& report) {
    if (report.started_ms == 0) report.started_ms = since_start_ms();
}

// Call on WEBKIT_LOAD_FINISHED of the measured view.
inline void page_loaded(WebKitWebView* view, PaintReport& report) {
    if (report.loaded_ms > 0) return;
    report.loaded_ms = since_start_ms();
    webkit_web_view_call_async_javascript_function(
        view, "return new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));", -1,
        nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const double painted_ms = since_start_ms();
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) g_object_unref(value);
            print_paint(*static_cast<PaintReport*>(data), painted_ms, error ? error->message : nullptr);
            if (error) g_error_free(error);
        },
        &report);
}

}  // namespace bench
