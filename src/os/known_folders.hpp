#pragma once

// Per-user folders the operating system designates.

#include <filesystem>
#include <string_view>

#include "support/error.hpp"

namespace os {

// The user's roaming application-data folder joined with `app_identifier`.
// The folder is not created here.
support::Result<std::filesystem::path> app_data_dir(std::string_view app_identifier);

// The user's local (not roaming) application-data folder joined with
// `app_identifier`, for what belongs to this machine only, such as logs. The
// same folder as app_data_dir where the system makes no such difference.
support::Result<std::filesystem::path> app_local_data_dir(std::string_view app_identifier);

}  // namespace os
