/*
 * Answers a requested update check in a build without self-update: it builds a fixed error record
 * and sends it to the page as the updater result event.
 */
#include "menu/update_check_unavailable.hpp"

#include <string>

#include "shell/window/desktop_events.hpp"

namespace kestrelvane::menu {

support::Json updates_unavailable_result() {
    return support::Json{{"message", std::string(UPDATES_UNAVAILABLE_MESSAGE)}, {"status", "error"}};
}

// Nothing is checked and no checking event is sent; each call sends the same record.
void check_updates_unavailable(const framework::AppHandle& app) {
    shell::window::emit_desktop_event(app, UPDATER_RESULT_EVENT, updates_unavailable_result());
}

}  // namespace kestrelvane::menu
