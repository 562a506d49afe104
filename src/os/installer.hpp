#pragma once

// Starting a downloaded, already verified update installer.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace os {

// Writes the installer into a new private folder under `temp_root`, makes it
// executable for the owner only, and starts it as a process of its own with
// `arguments` without waiting for it. Answers the installer's path.
support::Result<std::filesystem::path> start_installer(const std::filesystem::path& temp_root,
                                                       std::string_view file_name, std::string_view installer,
                                                       const std::vector<std::string>& arguments);

}  // namespace os
