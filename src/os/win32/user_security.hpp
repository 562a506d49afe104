#pragma once

// The user this process runs as, and security descriptors that let that
// user alone in.

#include <memory>
#include <string>

#include "os/win32/handles.hpp"
#include "os/win32/windows_api.hpp"
#include "support/error.hpp"

namespace os::win32 {

// The SID text ("S-1-5-...") of the user a process runs as.
support::Result<std::wstring> process_user_sid(HANDLE process);

// Security attributes granting the user of `sid` full access and nobody
// else any; for a folder, what is created in it takes the same.
struct OwnerOnlySecurity {
    std::unique_ptr<void, LocalMemoryFreer> descriptor;
    SECURITY_ATTRIBUTES attributes{};
};
support::Result<OwnerOnlySecurity> owner_only_security(const std::wstring& sid, bool for_folder);

}  // namespace os::win32
