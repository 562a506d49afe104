#include "lib/window_event.hpp"

#include "framework/app_handle.hpp"
#include "shell/window/labels.hpp"
#include "telemetry/init_telemetry.hpp"
#include "tray/tray_menu.hpp"

namespace kestrelvane {

void on_window_event(const framework::Window& window, const framework::WindowEvent& event,
                     const telemetry::ProviderSlot& slot, std::chrono::milliseconds limit) {
    if (event.kind != framework::WindowEvent::Kind::Destroyed) return;
    if (window.label() != shell::window::MAIN_WINDOW) return;
    // Without the tray nothing is left to reach the program by: it ends
    // rather than run on unseen behind the hidden capture panel. Decided
    // before the flush, so that a later start is not taken meanwhile, only
    // to be dropped by the end, but runs and opens its link itself.
    const framework::AppHandle app = window.app();
    if (!app.tray_by_id(tray::TRAY_ID)) app.exit(0);
    // Blocks the loop for at most `limit`; the outcome changes nothing.
    if (slot.get() != nullptr) (void)telemetry::shutdown_trace_provider(slot, limit);
}

void on_window_event(const framework::Window& window, const framework::WindowEvent& event) {
    on_window_event(window, event, telemetry::TRACE_PROVIDER, telemetry::TRACE_SHUTDOWN_LIMIT);
}

}  // namespace kestrelvane
