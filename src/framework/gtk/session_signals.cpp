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

}  // namespace

SessionSignals::SessionSignals(std::function<void()> on_end) : on_end_(std::move(on_end)) {
    for (int signal_number : kSessionEndSignals) {
        if (!ignored(signal_number)) sources_.push_back(g_unix_signal_add(signal_number, &SessionSignals::dispatch, this));
    }
}

SessionSignals::~SessionSignals() {
    // GLib puts the default action back when a signal's last watch goes.
    for (guint source : sources_) g_source_remove(source);
}

gboolean SessionSignals::dispatch(gpointer self) {
    // A copy: the call may end the watch.
    auto on_end = static_cast<SessionSignals*>(self)->on_end_;
    if (on_end) on_end();
    return G_SOURCE_CONTINUE;
}

}  // namespace framework::gtk
