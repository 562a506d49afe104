// Installs the recording program (kv_win32_record_arguments.exe, beside this
// one) as an update installer would be: written into an installer file in
// the temporary folder, then run in the "passive" install mode with this
// program's own arguments. Ends with status 0 once the installer has
// started; with status 5 and the error when the start fails.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "os/installer.hpp"
#include "os/process.hpp"
#include "os/win32/process_start.hpp"

int main() {
    auto own = os::win32::own_program_path();
    if (!own) return 2;
    std::ifstream in(own->parent_path() / L"kv_win32_record_arguments.exe", std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (program.empty()) return 2;

    auto installer = os::InstallerFile::create(std::filesystem::temp_directory_path(), "update-24.1.0");
    if (!installer || !installer->append(program) || !installer->close()) return 2;

    auto arguments = os::install_mode_arguments("passive");
    const auto own_arguments = os::process_arguments();
    arguments.insert(arguments.end(), own_arguments.begin() + 1, own_arguments.end());
    auto ran = os::run_installer(*installer, arguments);
    std::cerr << ran.error().message << std::endl;
    return 5;
}
