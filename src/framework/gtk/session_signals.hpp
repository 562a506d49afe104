#pragma once

// The signals that end a desktop session: SIGTERM (log-out, shutdown),
// SIGHUP (the terminal went away), SIGINT (Ctrl+C). While a watch exists,
// each one calls `on_end` from the default GLib main context instead of
// killing the process; GLib's own handler only wakes that context, so the
// call runs outside signal context. A signal that was ignored when the watch
// began (nohup, a background job) stays ignored. The watch blocks no signal
// and programs started meanwhile get the default actions back at exec.

#include <glib.h>

#include <array>
#include <csignal>
#include <functional>
#include <vector>

namespace framework::gtk {

inline constexpr std::array<int, 3> kSessionEndSignals = {SIGTERM, SIGINT, SIGHUP};

class SessionSignals {
public:
    explicit SessionSignals(std::function<void()> on_end);
    // The default actions apply again. On the thread that runs the default
    // main context.
    ~SessionSignals();

    SessionSignals(const SessionSignals&) = delete;
    SessionSignals& operator=(const SessionSignals&) = delete;

private:
    static gboolean dispatch(gpointer self);

    std::function<void()> on_end_;
    std::vector<guint> sources_;
};

}  // namespace framework::gtk
