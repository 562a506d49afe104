#pragma once

// The signals that end a desktop session: SIGTERM (log-out, shutdown),
// SIGHUP (the terminal went away), SIGINT (Ctrl+C). While a watch exists,
// each one calls `on_end` from the default GLib main context instead of
// killing the process; GLib's own handler only wakes that context, so the
// call runs outside signal context. A signal that was ignored when the watch
// began (nohup, a background job) stays ignored. The watch blocks no signal
// and programs started meanwhile get the default actions back at exec.
//
// Ending is one way: once the program has begun to end, `hold` keeps the
// signals from their default actions after the watch is gone too, until the
// process exits. A watch made later ends the hold (a test process goes on to
// another session).

#include <glib.h>

#include <array>
#include <csignal>
#include <functional>
#include <vector>

namespace framework::gtk {

inline constexpr std::array<int, 3> kSessionEndSignals = {SIGTERM, SIGINT, SIGHUP};

class SessionSignals {
public:
    // On the thread that runs the default main context, as are the others.
    explicit SessionSignals(std::function<void()> on_end);
    // The default actions apply again, unless the program is ending.
    ~SessionSignals();

    // The program has begun to end: once this watch is gone, the signals it
    // watched are still caught, and do nothing, until the process exits.
    void hold();

    SessionSignals(const SessionSignals&) = delete;
    SessionSignals& operator=(const SessionSignals&) = delete;

private:
    static gboolean dispatch(gpointer self);

    struct Watch {
        int signal_number;
        guint source;
    };

    std::function<void()> on_end_;
    std::vector<Watch> watches_;
    bool held_ = false;
};

}  // namespace framework::gtk
