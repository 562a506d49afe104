// A snapshot of a window showing a local page is written as a PNG and is
// not blank: the page background fills most of it and the text shows. The
// page composites through GL only where a GPU renders, and paints either way.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "framework/app.hpp"
#include "framework/gtk/compositing.hpp"
#include "framework/window.hpp"
#include "harness/e2e.hpp"
#include "testing/locations.hpp"

namespace {

// Loads a styled page that calls painted two animation frames after load. The handler records the
// webview's hardware-acceleration policy and starts an asynchronous snapshot of the visible
// region. The snapshot callback writes the PNG and ends the loop, reporting any failure through
// snapshot_error. After run() returns, the test checks that the policy and the
// WEBKIT_DISABLE_DMABUF_RENDERER variable match whether a GPU can render. It then reloads the PNG
// and counts pixels of the background and text colours.
constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>snapshot</title><link rel="stylesheet" href="/page.css">
<script src="/main.js"></script></head>
<body><h1>Kestrel</h1><p>A snapshot of a real page.</p></body></html>)";

// The background #0e6e6e is what count_pixels matches within 2 per channel. The text colour
// #fffcf6 passes its light test, since ff and fc exceed e0 and f6 exceeds d0.
constexpr const char* kStyle = R"(
html, body { margin: 0; height: 100%; background: #0e6e6e; color: #fffcf6; font: 48px sans-serif; }
h1 { margin: 40px; }
p { margin: 40px; }
)";

// Two frames after load, so the page has been laid out and painted.
constexpr const char* kScript = R"JS(
window.addEventListener("load", function () {
  requestAnimationFrame(function () {
    requestAnimationFrame(function () { __IPC__.invoke("painted", {}); });
  });
});
)JS";

// Removed at the start of the test so that a file left by an earlier run cannot pass.
const std::filesystem::path kPng = std::filesystem::path(test_locations::e2e_output_dir()) / "e2e_snapshot.png";

// Heap state passed through the snapshot's user data. error points at the test's local string,
// which outlives the run.
struct SnapshotRequest {
    std::string* error;
    framework::AppHandle app;
};

struct PixelCount {
    int width = 0;
    int height = 0;
    long background = 0;  // pixels of the page background colour
    long light = 0;       // pixels close to the text colour
};

// A file that cairo cannot load gives all-zero counts, so the total of 0 fails the later
// assertion.
PixelCount count_pixels(const std::filesystem::path& file) {
    PixelCount count;
    cairo_surface_t* image = cairo_image_surface_create_from_png(file.c_str());
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return count;
    }
    // Flushed before reading the pixel memory directly, as cairo requires.
    cairo_surface_flush(image);
    count.width = cairo_image_surface_get_width(image);
    count.height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    for (int y = 0; y < count.height; ++y) {
        // Rows are reached by stride, which may be larger than width times 4.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < count.width; ++x) {
            // Cairo image pixels are native-endian 32-bit words with red in bits 16 to 23, green
            // in bits 8 to 15 and blue in the low byte.
            const int r = (row[x] >> 16) & 0xff;
            const int g = (row[x] >> 8) & 0xff;
            const int b = row[x] & 0xff;
            if (std::abs(r - 0x0e) <= 2 && std::abs(g - 0x6e) <= 2 && std::abs(b - 0x6e) <= 2) ++count.background;
            if (r > 0xe0 && g > 0xe0 && b > 0xd0) ++count.light;
        }
    }
    cairo_surface_destroy(image);
    return count;
}

TEST(E2eSnapshot, WindowSnapshotIsWrittenAndShowsThePage) {
    e2e::Watchdog watchdog(e2e::kTimeLimit);
    auto log = e2e::LogCapture::install();
    auto backend = e2e::gtk_backend();
    ASSERT_TRUE(backend);
    // Ensures the PNG checked later was written by this run.
    std::filesystem::remove(kPng);

    std::string snapshot_error;
    std::optional<WebKitHardwareAccelerationPolicy> compositing;
    auto context = e2e::make_context({.files = {{"/index.html", kPage}, {"/page.css", kStyle}, {"/main.js", kScript}},
                                      .content_security_policy = "default-src 'self'",
                                      .local_commands = {"painted"}});
    auto app = framework::Builder()
                   .invoke_handler([&](const framework::AppHandle& handle, framework::Invoke& call) {
                       if (call.command() != "painted") return false;
                       // Answered first so the page's call settles. The snapshot result then ends
                       // the run from its own callback.
                       call.resolver.resolve(nullptr);
                       WebKitWebView* view = e2e::find_web_view(e2e::find_window("E2E main"));
                       if (!view) {
                           snapshot_error = "no webview in the window";
                           handle.exit(1);
                           return true;
                       }
                       compositing = webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view));
                       webkit_web_view_get_snapshot(
                           view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                           [](GObject* source, GAsyncResult* result, void* data) {
                               // Takes back ownership of the request made with new, so it is freed
                               // on every path out of the callback.
                               std::unique_ptr<SnapshotRequest> state(static_cast<SnapshotRequest*>(data));
                               GError* error = nullptr;
                               cairo_surface_t* surface =
                                   webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
                               if (!surface) {
                                   *state->error = error ? error->message : "no snapshot";
                                   if (error) g_error_free(error);
                               } else {
                                   if (cairo_surface_write_to_png(surface, kPng.c_str()) != CAIRO_STATUS_SUCCESS) {
                                       *state->error = "cannot write the PNG";
                                   }
                                   cairo_surface_destroy(surface);
                               }
                               // Exits with 0 even on failure. The error text is checked
                               // separately after run() returns.
                               state->app.exit(0);
                           },
                           new SnapshotRequest{&snapshot_error, handle});
                       return true;
                   })
                   .setup([](const framework::AppHandle& handle) -> support::Result<void> {
                       auto built = framework::WindowBuilder(handle, e2e::main_window()).build();
                       if (!built) return std::unexpected(built.error());
                       return {};
                   })
                   .build(std::move(context), backend);
    ASSERT_TRUE(app) << app.error().message;
    EXPECT_EQ(app->run(), 0);
    ASSERT_EQ(snapshot_error, "");
    // Read before the GPU check because each branch expects a different value.
    const char* frame_sharing = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    if (framework::gtk::gpu_can_render()) {
        // Where a GPU renders, WebKit keeps its own default, which composites.
        WebKitSettings* defaults = webkit_settings_new();
        const auto webkit_default = webkit_settings_get_hardware_acceleration_policy(defaults);
        g_object_unref(defaults);
        ASSERT_NE(webkit_default, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        EXPECT_EQ(compositing, webkit_default);
        EXPECT_EQ(frame_sharing, nullptr);
    } else {
        // Without one, pages draw without GL and hand their frames over in
        // shared memory.
        EXPECT_EQ(compositing, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        ASSERT_NE(frame_sharing, nullptr);
        EXPECT_STREQ(frame_sharing, "1");
    }

    ASSERT_TRUE(std::filesystem::exists(kPng));
    const PixelCount count = count_pixels(kPng);
    // Computed in long, so width times height does not overflow int.
    const long total = static_cast<long>(count.width) * count.height;
    ASSERT_GT(total, 0);
    EXPECT_GE(count.width, 600);
    EXPECT_GE(count.height, 400);
    // Mostly the page's background, with text on it.
    EXPECT_GT(count.background, total / 2) << count.background << " of " << total;
    EXPECT_GT(count.light, 500) << count.light << " of " << total;
}

}  // namespace
