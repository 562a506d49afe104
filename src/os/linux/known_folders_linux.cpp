#include "os/known_folders.hpp"

#include <cstdlib>
#include <optional>
#include <string>

namespace os {

namespace {

// Only absolute values count, as the base-directory rules ask.
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

support::Result<std::filesystem::path> app_data_dir(std::string_view app_identifier) {
    if (auto data_home = absolute_env("XDG_DATA_HOME")) return *data_home / std::string(app_identifier);
    if (auto home = absolute_env("HOME")) return *home / ".local" / "share" / std::string(app_identifier);
    return support::fail("the user's data folder is unknown: neither XDG_DATA_HOME nor HOME is set");
}

// The base-directory rules name no folder of this machine only.
support::Result<std::filesystem::path> app_local_data_dir(std::string_view app_identifier) {
    return app_data_dir(app_identifier);
}

}  // namespace os
