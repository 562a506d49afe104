// The shell's real start-up, with spans waiting in its trace queue. Once the
// main window shows its page, the program records update spans through the
// process-wide provider, as the update loop does, and writes "queued" to
// descriptor 3, which the test holds. With KV_E2E_END=quit it then chooses
// Quit in the tray menu, with KV_E2E_END=close it presses Ctrl+W in the main
// window; otherwise it runs until something ends it. It closes descriptor 3
// once the end it was asked for has begun.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "harness/e2e.hpp"
#include "lib/run.hpp"
#include "shell_e2e.hpp"
#include "telemetry/update_span.hpp"

namespace {

constexpr int kReadyFd = 3;
// The test counts its spans by this version.
constexpr std::string_view kMarkedVersion = "0.0.0-queued";
constexpr int kQueuedSpans = 3;

bool asked_to_end(std::string_view how) {
    const char* end = std::getenv("KV_E2E_END");
    return end != nullptr && std::string_view(end) == how;
}

[[noreturn]] void cannot(const char* what) {
    std::fputs(what, stderr);
    std::_Exit(3);
}

gboolean queue_when_shown(gpointer) {
    if (shell_e2e::loaded_uri("Kestrelvane") != "app://localhost/index.html") return G_SOURCE_CONTINUE;
    for (int i = 0; i < kQueuedSpans; ++i) {
        kestrelvane::telemetry::record_update_span("check", "failed", kMarkedVersion, false);
    }
    constexpr std::string_view kLine = "queued\n";
    (void)!::write(kReadyFd, kLine.data(), kLine.size());
    if (asked_to_end("quit")) {
        GtkMenuItem* quit = e2e::popup_item("Quit");
        if (quit == nullptr) cannot("the tray menu has no Quit item\n");
        gtk_menu_item_activate(quit);
    } else if (asked_to_end("close")) {
        GtkWindow* main = e2e::find_window("Kestrelvane");
        if (main == nullptr || !e2e::press_key(main, GDK_KEY_w, GDK_CONTROL_MASK)) {
            cannot("Ctrl+W does nothing in the main window\n");
        }
    }
    ::close(kReadyFd);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main() {
    // The test's descriptor is not for the programs the shell starts.
    if (::fcntl(kReadyFd, F_SETFD, FD_CLOEXEC) != 0) {
        std::fputs("no descriptor 3 from the test\n", stderr);
        return 3;
    }
    g_timeout_add(50, &queue_when_shown, nullptr);
    kestrelvane::run();
}
