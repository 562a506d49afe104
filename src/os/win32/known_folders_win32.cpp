/*
 * Resolves per-user application data folders. known_folder_for asks the shell for the roaming or
 * local known folder and appends the application identifier as one more path component. This code
 * does not create the resulting folder.
 */
#include "os/known_folders.hpp"

#include "os/win32/handles.hpp"
#include "os/win32/system_error.hpp"
#include "os/win32/utf16.hpp"
#include "os/win32/windows_api.hpp"

#include <knownfolders.h>
#include <shlobj.h>

namespace os {
namespace {

support::Result<std::filesystem::path> known_folder_for(const KNOWNFOLDERID& folder_id,
                                                       std::string_view app_identifier) {
    auto identifier = win32::to_utf16(app_identifier);
    // The identifier is converted first, so a name that cannot be converted fails before the shell
    // is asked.
    if (!identifier) return std::unexpected(identifier.error());

    PWSTR raw = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(folder_id, 0, nullptr, &raw);
    // The folder text is the caller's to free even when the call fails.
    const win32::UniqueCoTaskString folder(raw);
    if (FAILED(result)) return support::fail(win32::os_error_text(static_cast<std::int32_t>(result)));
    return std::filesystem::path(folder.get()) / *identifier;
}

}  // namespace

support::Result<std::filesystem::path> app_data_dir(std::string_view app_identifier) {
    return known_folder_for(FOLDERID_RoamingAppData, app_identifier);
}

support::Result<std::filesystem::path> app_local_data_dir(std::string_view app_identifier) {
    return known_folder_for(FOLDERID_LocalAppData, app_identifier);
}

}  // namespace os
