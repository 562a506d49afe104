#pragma once

// The network guard compiled once and kept: WebKit's compiled form of the
// rule list lives in a folder of the user's cache, under an identifier made
// from the digest of the rules, so a start only loads it. It is loaded only
// when its file still has the digest recorded when it was compiled
// (guard_cache.hpp); a list that is missing, damaged, unreadable or of other
// rules is compiled again and stored, and compiled lists of other rules are
// removed.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "os/linux/held_folder.hpp"
#include "support/error.hpp"

namespace framework::gtk {

// "local-host-guard-" and the SHA-256 of the rules in lower-case hex;
// nothing when no digest can be made.
std::optional<std::string> guard_identifier(std::string_view rules);

// Kept: the folder outlives the process, so what lies there is checked
// before it is loaded and recorded once compiled. Fresh: a new empty folder
// of this process alone.
enum class GuardFolder { Kept, Fresh };

// A new folder for a guard of this run alone under the temporary folder,
// kept while this process holds it (held_folder.hpp).
support::Result<os::HeldFolder> make_fresh_guard_folder();

// Removes the folders of earlier runs' guards that no running process holds
// (a killed one's), on the file worker, after the work asked of it before.
void remove_left_fresh_guard_folders();

// `done` gets the filter (a reference of its own) or nullptr and the error;
// it runs on the event-loop thread, later, never inside this call.
using GuardReady = std::function<void(WebKitUserContentFilter* filter, std::string error)>;
void load_or_compile_guard(const std::filesystem::path& folder, GuardFolder kind, std::string rules,
                           GuardReady done);

}  // namespace framework::gtk
