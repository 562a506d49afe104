#pragma once

// Start at log-in on Linux: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<name>.desktop (~/.config when the variable is
// unset or not absolute). Enabled while the entry exists and the session has
// not switched it off (Hidden=true, X-GNOME-Autostart-enabled=false).

#include <filesystem>
#include <string>

#include "os/autostart.hpp"

namespace os::linux_autostart {

class XdgAutostart final : public Autostart {
public:
    // `name`: the application's name, which names the entry file;
    // `program`: the absolute path of the program the entry starts;
    // `icon`: the entry's icon, a name from the icon theme.
    XdgAutostart(std::string name, std::filesystem::path program, std::string icon);

    support::Result<void> enable() override;
    support::Result<void> disable() override;
    support::Result<bool> is_enabled() override;

    // Where the entry lives, read from the environment on each call.
    support::Result<std::filesystem::path> entry_path() const;

private:
    std::string name_;
    std::filesystem::path program_;
    std::string icon_;
};

// The entry file's text.
std::string autostart_entry_text(const std::string& name, const std::filesystem::path& program,
                                 const std::string& icon);

}  // namespace os::linux_autostart
