/*
 * Decides whether a GPU can render for WebKit from two things: the DRM render nodes under /dev/dri
 * that this process can both read and write, and the LIBGL_ALWAYS_SOFTWARE variable. Without a
 * GPU, it sets WEBKIT_DISABLE_DMABUF_RENDERER, but only when the user has not set it already.
 */
#include "framework/gtk/compositing.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "support/ascii_case.hpp"

namespace framework::gtk {

namespace {

// Mesa's reading of a boolean variable.
bool mesa_true(std::string_view value) {
    // Only "1" must match exactly; the words ignore case. So "YES" counts as true, while "0", "on"
    // or an empty value count as false.
    return value == "1" || support::equals_ascii_ci(value, "true") || support::equals_ascii_ci(value, "y") ||
           support::equals_ascii_ci(value, "yes");
}

}  // namespace

bool gpu_can_render(const std::vector<std::string>& render_nodes,
                    const std::optional<std::string_view>& libgl_always_software) {
    // A true software setting wins even when render nodes exist.
    if (libgl_always_software && mesa_true(*libgl_always_software)) return false;
    return !render_nodes.empty();
}

bool gpu_can_render() {
    std::vector<std::string> nodes;
    std::error_code error;
    // With the error_code overload, a missing or unreadable /dev/dri gives an empty list instead
    // of throwing, so the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string path = entry.path().string();
        if (entry.path().filename().string().starts_with("renderD") && ::access(path.c_str(), R_OK | W_OK) == 0) {
            nodes.push_back(path);
        }
    }
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    return gpu_can_render(nodes, software ? std::optional<std::string_view>(software) : std::nullopt);
}

void choose_frame_sharing(bool gpu_renders) {
    // FALSE leaves a value already in the environment as it is; with a GPU, nothing is set.
    if (!gpu_renders) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

}  // namespace framework::gtk
