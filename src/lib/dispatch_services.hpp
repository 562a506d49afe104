#pragma once

// What the command dispatcher hands the command bodies: the stores, sources
// and process-wide slots, and the bodies that live in other parts of the
// shell. The program uses the system set; tests build their own.

#include <functional>
#include <memory>

#include "framework/app_handle.hpp"
#include "os/key_store.hpp"
#include "shell/bridge/bridge_info.hpp"
#include "shell/native/consent.hpp"
#include "shell/native/recent_meetings.hpp"
#include "shell/signin/listener_slot.hpp"
#include "shell/signin/signin_wait.hpp"
#include "support/error.hpp"
#include "support/random.hpp"

namespace kestrelvane {

struct CommandServices {
    // A store and a random source for one command call.
    std::function<std::shared_ptr<os::KeyStore>()> key_store;
    std::function<std::shared_ptr<support::RandomSource>()> random_source;
    shell::native::MonotonicClock clock;

    std::shared_ptr<shell::native::ConsentSlot> consent;
    std::shared_ptr<shell::native::RecentMeetingsList> recent_meetings;
    std::shared_ptr<shell::signin::SigninSlots> signin;
    shell::signin::SigninTimings signin_timings;
    shell::signin::AppOrigin app_origin;

    // The machine update policy as `bridge_info` reports it.
    std::function<shell::bridge::BridgePolicy()> bridge_policy;
    shell::native::TrayMenuBuilder build_tray_menu;

    // Bodies that block, run on a thread for blocking work.
    std::function<void(const framework::AppHandle& app, std::function<void(bool)> answer)> retry_connect;
    std::function<support::Result<void>(const framework::AppHandle& app)> install_pending_update;
    // Event-loop thread.
    std::function<support::Result<void>(const framework::AppHandle& app)> capture_panel_stop;
};

// The program's set: the system credential store and random source, the
// steady clock, the process-wide slots and the shell's own bodies. Built on
// first use.
const CommandServices& system_command_services();

}  // namespace kestrelvane
