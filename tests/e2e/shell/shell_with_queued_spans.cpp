// The shell's real start-up, with spans waiting in its trace queue. Once the
// main window shows its page, the program records update spans through the
// process-wide provider, as the update loop does, and writes "queued" to
// descriptor 3, which the test holds. With KV_E2E_END=quit it then chooses
// Quit in the tray menu; otherwise it runs until something ends it.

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

bool quit_through_the_tray() {
    const char* end = std::getenv("KV_E2E_END");
    return end != nullptr && std::string_view(end) == "quit";
}

gboolean queue_when_shown(gpointer) {
    if (shell_e2e::loaded_uri("Kestrelvane") != "app://localhost/index.html") return G_SOURCE_CONTINUE;
    for (int i = 0; i < kQueuedSpans; ++i) {
        kestrelvane::telemetry::record_update_span("check", "failed", kMarkedVersion, false);
    }
    constexpr std::string_view kLine = "queued\n";
    (void)!::write(kReadyFd, kLine.data(), kLine.size());
    ::close(kReadyFd);
    if (quit_through_the_tray()) {
        GtkMenuItem* quit = e2e::popup_item("Quit");
        if (quit == nullptr) {
            std::fputs("the tray menu has no Quit item\n", stderr);
            std::_Exit(3);
        }
        gtk_menu_item_activate(quit);
    }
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
