// The default window icon on Windows: the program's own icon group 32512
// (src/app/kestrelvane_desktop.rc) at the system's standard icon size.

#include "config/default_window_icon.hpp"
#include "os/win32/window_icon.hpp"

namespace kestrelvane::config {

std::optional<framework::Image> load_default_window_icon() {
    auto icon = os::win32::load_default_window_icon();
    if (!icon) return std::nullopt;
    return framework::Image{std::move(icon->rgba), icon->width, icon->height};
}

}  // namespace kestrelvane::config
