#pragma once

// A downloaded update installer: written into a private folder as it
// arrives, then run and waited for.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace os {

// One installer file in a new folder that only the owner can enter. The
// folder, with everything in it, is removed when the object goes, unless an
// installer run from it still runs: then it is left, and a later start's
// remove_left_installer_folders removes it once that installer has ended.
class InstallerFile {
public:
    // The folder under `temp_root` and the empty file `file_name` in it,
    // executable by the owner only.
    static support::Result<InstallerFile> create(const std::filesystem::path& temp_root, std::string_view file_name);

    InstallerFile(InstallerFile&& other) noexcept;
    InstallerFile& operator=(InstallerFile&& other) noexcept;
    ~InstallerFile();

    // Adds bytes at the end; fails once the file is closed.
    support::Result<void> append(std::string_view bytes);
    // Ends the writing; the file can then be read and run.
    support::Result<void> close();

    const std::filesystem::path& path() const;
    const std::filesystem::path& folder() const;

private:
    friend support::Result<void> run_installer(const InstallerFile& installer, const std::vector<std::string>& arguments);
    struct State;  // the platform's
    explicit InstallerFile(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Runs the installer with `arguments`. On Linux it waits for the installer
// to end; anything but exit status 0 is an error ("the installer ended with
// status 1"). On Windows the installer replaces the program: once it has
// started, this process ends with status 0, so only a failure returns.
support::Result<void> run_installer(const InstallerFile& installer, const std::vector<std::string>& arguments);

// Removes the installer folders under `temp_root` that earlier runs left to
// installers still running then, once nothing run from them runs any more.
// Only folders of this user that nobody else can write and that InstallerFile
// marked; no link is followed. Nothing on Windows, where the installer
// replaces the program and its folder is left to it.
void remove_left_installer_folders(const std::filesystem::path& temp_root);

// The installer's switches for the configured Windows install mode
// ("passive": progress shown, no questions asked), given before the other
// arguments; none on Linux.
std::vector<std::string> install_mode_arguments(std::string_view install_mode);

}  // namespace os
