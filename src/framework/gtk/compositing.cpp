#include "framework/gtk/compositing.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace framework::gtk {

namespace {

// Mesa's reading of a boolean variable.
bool mesa_true(std::string_view value) {
    std::string lower(value);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "1" || lower == "true" || lower == "y" || lower == "yes";
}

}  // namespace

bool gpu_can_render(const std::vector<std::string>& render_nodes,
                    const std::optional<std::string_view>& libgl_always_software) {
    if (libgl_always_software && mesa_true(*libgl_always_software)) return false;
    return !render_nodes.empty();
}

bool gpu_can_render() {
    std::vector<std::string> nodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string path = entry.path().string();
        if (entry.path().filename().string().starts_with("renderD") && ::access(path.c_str(), R_OK | W_OK) == 0) {
            nodes.push_back(path);
        }
    }
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    return gpu_can_render(nodes, software ? std::optional<std::string_view>(software) : std::nullopt);
}

}  // namespace framework::gtk
