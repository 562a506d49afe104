/*
 * Writes an update installer into a new folder of its own under a temporary root, then starts it
 * and ends this process. The folder is made with security from owner_only_security for this
 * process's user, and the file is opened for exclusive writing. append and close must come before
 * run_installer, because a program still open for writing cannot be started. State owns both the
 * handle and the folder, so dropping an InstallerFile closes the file and deletes the folder with
 * everything in it. run_installer returns only when the start fails; on success it ends the
 * process with status 0.
 */
#include "os/installer.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "os/win32/handles.hpp"
#include "os/win32/process_start.hpp"
#include "os/win32/system_error.hpp"
#include "os/win32/user_security.hpp"
#include "os/win32/utf16.hpp"
#include "os/win32/windows_api.hpp"

namespace os {

struct InstallerFile::State {
    std::filesystem::path folder;
    std::filesystem::path file;
    win32::UniqueHandle handle;

    // The handle is closed first: the file was opened with share mode 0, so it cannot be deleted
    // while open. Errors from the removal are ignored so the destructor cannot throw.
    ~State() {
        handle.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

InstallerFile::InstallerFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
InstallerFile::InstallerFile(InstallerFile&& other) noexcept = default;
InstallerFile& InstallerFile::operator=(InstallerFile&& other) noexcept = default;
InstallerFile::~InstallerFile() = default;

support::Result<InstallerFile> InstallerFile::create(const std::filesystem::path& temp_root,
                                                     std::string_view file_name) {
    // Separators, a colon, "." and ".." are refused so the name can only denote a file directly
    // inside the new folder.
    if (file_name.empty() || file_name.find_first_of("/\\:") != std::string_view::npos || file_name == "." ||
        file_name == "..") {
        return support::fail("invalid installer file name");
    }
    auto name = win32::to_utf16(file_name);
    if (!name) return support::fail("invalid installer file name");
    // The system starts a program by its extension.
    if (!name->ends_with(L".exe")) *name += L".exe";

    auto sid = win32::process_user_sid(::GetCurrentProcess());
    if (!sid) return support::fail("cannot create the installer folder: " + sid.error().message);
    auto security = win32::owner_only_security(*sid, true);
    if (!security) return support::fail("cannot create the installer folder: " + security.error().message);

    // The counter is shared by every call in the process and is bumped on each attempt, so names
    // such as update-4120-987654-1 differ even within one tick. Only ERROR_ALREADY_EXISTS leads to
    // another try; any other error ends the loop with a failure.
    static std::atomic<std::uint32_t> counter{0};
    auto state = std::make_unique<State>();
    for (;;) {
        state->folder = temp_root / (L"update-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                     std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(++counter));
        if (::CreateDirectoryW(state->folder.c_str(), &security->attributes)) break;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            return support::fail("cannot create the installer folder: " + win32::last_os_error_text());
        }
    }
    state->file = state->folder / *name;
    // CREATE_NEW fails if a file already has that name, and share mode 0 keeps other openers out
    // while the handle is held.
    state->handle.reset(::CreateFileW(state->file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!state->handle) return support::fail("cannot create the installer: " + win32::last_os_error_text());
    return InstallerFile(std::move(state));
}

support::Result<void> InstallerFile::append(std::string_view bytes) {
    if (!state_->handle) return support::fail("cannot write the installer: it is closed");
    while (!bytes.empty()) {
        DWORD wrote = 0;
        // Each write is capped at 2^30 bytes to fit WriteFile's DWORD count. For example, 3 GiB
        // takes three writes. Short writes are handled by dropping only the `wrote` bytes and
        // looping.
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(state_->handle.get(), bytes.data(), piece, &wrote, nullptr)) {
            return support::fail("cannot write the installer: " + win32::last_os_error_text());
        }
        bytes.remove_prefix(wrote);
    }
    return {};
}

support::Result<void> InstallerFile::close() {
    if (!state_->handle) return {};
    // A program still open for writing cannot be started.
    if (!::CloseHandle(state_->handle.release())) {
        return support::fail("cannot write the installer: " + win32::last_os_error_text());
    }
    return {};
}

const std::filesystem::path& InstallerFile::path() const { return state_->file; }
const std::filesystem::path& InstallerFile::folder() const { return state_->folder; }

// Any mode other than "passive" adds no arguments.
std::vector<std::string> install_mode_arguments(std::string_view install_mode) {
    // The installer's switch for showing its progress and asking nothing.
    if (install_mode == "passive") return {"/P"};
    return {};
}

// ExitProcess skips destructors, so the installer's State never runs and its folder is left in
// place.
support::Result<void> run_installer(const InstallerFile& installer, const std::vector<std::string>& arguments) {
    auto started = win32::start_process(installer.path(), arguments);
    if (!started) return support::fail("cannot start the installer: " + started.error().message);
    // The installer replaces this program: it ends here, with status 0, and
    // leaves the installer and its folder to it.
    ::ExitProcess(0);
}

void remove_left_installer_folders(const std::filesystem::path&) {}

}  // namespace os
