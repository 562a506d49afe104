#include "framework/gtk/session_signals.hpp"

#include <glib-unix.h>

#include <utility>

namespace framework::gtk {

namespace {

bool ignored(int signal_number) {
    struct sigaction current{};
    return ::sigaction(signal_number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_IGN;
}

// Watches that only keep GLib's handler in place while the program ends:
// GLib puts the default action back when a signal's last watch goes, and
// these never go before the process does. They hold no object, so the
// default main context may run them at any time. A handler, unlike SIG_IGN,
// is not inherited across exec.
std::vector<guint>& held_watches() {
    static std::vector<guint> watches;
    return watches;
}

gboolean keep_watching(gpointer) { return G_SOURCE_CONTINUE; }

}  // namespace

SessionSignals::SessionSignals(std::function<void()> on_end) : on_end_(std::move(on_end)) {
    for (int signal_number : kSessionEndSignals) {
        if (!ignored(signal_number)) {
            watches_.push_back({signal_number, g_unix_signal_add(signal_number, &SessionSignals::dispatch, this)});
        }
    }
    // Removed once this watch is in place, so no signal meets its default
    // action in between.
    for (guint source : std::exchange(held_watches(), {})) g_source_remove(source);
}

SessionSignals::~SessionSignals() {
    for (const Watch& watch : watches_) g_source_remove(watch.source);
}

void SessionSignals::hold() {
    if (std::exchange(held_, true)) return;
    for (const Watch& watch : watches_) {
        held_watches().push_back(g_unix_signal_add(watch.signal_number, &keep_watching, nullptr));
    }
}

gboolean SessionSignals::dispatch(gpointer self) {
    // A copy: the call may end the watch.
    auto on_end = static_cast<SessionSignals*>(self)->on_end_;
    if (on_end) on_end();
    return G_SOURCE_CONTINUE;
}

}  // namespace framework::gtk
