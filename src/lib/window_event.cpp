#include "lib/window_event.hpp"

#include "shell/window/labels.hpp"
#include "telemetry/init_telemetry.hpp"

namespace kestrelvane {

void on_window_event(const framework::Window& window, const framework::WindowEvent& event,
                     const telemetry::ProviderSlot& slot, std::chrono::milliseconds limit) {
    if (event.kind != framework::WindowEvent::Kind::Destroyed) return;
    if (window.label() != shell::window::MAIN_WINDOW) return;
    if (slot.get() == nullptr) return;
    // Blocks the loop for at most `limit`; the outcome changes nothing.
    (void)telemetry::shutdown_trace_provider(slot, limit);
}

void on_window_event(const framework::Window& window, const framework::WindowEvent& event) {
    on_window_event(window, event, telemetry::TRACE_PROVIDER, telemetry::TRACE_SHUTDOWN_LIMIT);
}

}  // namespace kestrelvane
