#pragma once

// The files of the kept guard. WebKit maps a stored rule list and runs it
// as it stands: one changed byte can stop it blocking or end the web
// process. So beside each list compiled into the cache we record the
// SHA-256 of its file, and a kept list is loaded only when it still has
// that digest; anything else in its place is removed.
//
// Checking and recording read whole files: run them off the event loop.
// Only regular files are ever opened, never through a link, never waiting
// on a FIFO.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace framework::gtk {

struct KeptList {
    enum class State {
        Sound,       // as compiled: load it
        Missing,     // nothing there
        Unrecorded,  // kept without a record (an older start's): not loaded
        Damaged,     // anything else: removed
    };
    State state = State::Missing;
    std::string reason;  // Damaged: what was found
};

// Checks the list of `identifier` kept in `folder` against its record, and
// removes whatever is damaged.
KeptList check_kept_list(const std::filesystem::path& folder, std::string_view identifier);

// Records the digest of the list of `identifier` just compiled into
// `folder`, replacing the record whole, and removes the records of the
// other identifiers that start with `prefix`.
support::Result<void> record_kept_list(const std::filesystem::path& folder, std::string_view identifier,
                                       std::string_view prefix);

// Makes `folder` (cache/identifier/content-filters) ready to keep guards
// in. The cache folder is the user's choice: made when missing (mode 0700,
// with its parents) and taken as it is. The two folders beneath it are made
// when missing (mode 0700) and used only when each is a folder of this user
// that nobody else can write, opened without following a link, and `folder`
// only when this user can read and write it. A file, link or anything else
// in place of `folder` is first removed; the answer then says what stood
// there. The error says why the folder cannot be used. Touches folder
// entries only, opening no file.
support::Result<std::optional<std::string>> make_cache_folder(const std::filesystem::path& folder);

}  // namespace framework::gtk
