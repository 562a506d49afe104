#pragma once

// The main frame's bridge script: on the hosted origin and on the shell's
// local pages it defines the frozen global `__KV_DESKTOP__` and marks the
// document element with data-surface="desktop"; elsewhere it does nothing.

#include <string>
#include <string_view>

namespace kestrelvane::shell::bridge {

// `origin`: the hosted origin's ASCII serialisation ("https://host", port
// only when not the default, no final "/"); `version`: the application
// version text. A value that cannot be written as JSON stops the process.
std::string bridge_init_script(std::string_view origin, std::string_view version);

}  // namespace kestrelvane::shell::bridge
