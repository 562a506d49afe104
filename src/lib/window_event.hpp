#pragma once

// The window-event handler: when the main window is destroyed, ends the
// program with status 0 unless the capture tray is there to bring the window
// back, then flushes and stops trace export.

#include <chrono>

#include "framework/window.hpp"
#include "framework/window_event.hpp"
#include "telemetry/provider_slot.hpp"

namespace kestrelvane {

void on_window_event(const framework::Window& window, const framework::WindowEvent& event);

// The same over a given slot and time limit.
void on_window_event(const framework::Window& window, const framework::WindowEvent& event,
                     const telemetry::ProviderSlot& slot, std::chrono::milliseconds limit);

}  // namespace kestrelvane
