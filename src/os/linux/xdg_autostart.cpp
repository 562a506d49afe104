/*
 * Manages one XDG autostart entry file. Each of enable, disable and is_enabled first calls
 * entry_path, which checks the name and reads the config folder from the environment. enable
 * writes the text from autostart_entry_text to a temporary file beside the entry and renames it
 * into place; disable unlinks the entry; is_enabled reads it back and looks for the keys a session
 * uses to switch it off. The helpers keep each value to one escaped line: exec_argument quotes the
 * program for Exec, then applies file_value on top.
 */
#include "os/linux/xdg_autostart.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "os/linux/write_all.hpp"

namespace os::linux_autostart {
namespace {

support::Error os_error(int code) { return support::Error{fmt::format("{} (os error {})", std::strerror(code), code)}; }

support::Error os_error(const std::error_code& code) {
    return support::Error{fmt::format("{} (os error {})", code.message(), code.value())};
}

bool has_control_character(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x20 and DEL count; bytes of 0x80 and above pass, so UTF-8 text is kept.
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

// A string value of the entry file: backslashes doubled.
std::string file_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Example: the name a\b is written as a\\b, the entry file's escape for one backslash.
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The program as the one argument of Exec: always double-quoted, with the
// characters the Exec rules reserve inside quotes escaped, and "%" doubled
// so it is never read as a field code.
std::string exec_argument(std::string_view program) {
    std::string out = "\"";
    for (char c : program) {
        // Example: /opt/a"b%c becomes "/opt/a\"b%%c" here, and "/opt/a\\"b%%c" after file_value
        // below.
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    // Applied last, so the backslashes added for Exec are doubled once more for the file's own
    // string escaping.
    return file_value(out);
}

// A trailing carriage return is dropped as well, so entries with CRLF line ends still match.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Desktop sessions switch an entry off in place (the user's session
// settings) rather than deleting it.
bool entry_switched_off(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        // With no newline left, the last line runs to the end and the whole text is consumed,
        // which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const auto equals = line.find('=');
        // Group headers and blank lines are skipped; which group a key sits in is not checked.
        if (equals == std::string_view::npos) continue;
        const auto key = trimmed(line.substr(0, equals));
        const auto value = trimmed(line.substr(equals + 1));
        // Only these exact values switch the entry off; Hidden=True, for one, leaves it on.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) return true;
    }
    return false;
}

}  // namespace

std::string autostart_entry_text(const std::string& name, const std::filesystem::path& program,
                                 const std::string& icon) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" + file_value(name) + "\n"
           "Exec=" + exec_argument(program.string()) + "\n"
           "Icon=" + file_value(icon) + "\n"
           "Terminal=false\n"
           "StartupNotify=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

XdgAutostart::XdgAutostart(std::string name, std::filesystem::path program, std::string icon)
    : name_(std::move(name)), program_(std::move(program)), icon_(std::move(icon)) {}

support::Result<std::filesystem::path> XdgAutostart::entry_path() const {
    // A slash, "." or ".." would make the name step out of the autostart folder, and a control
    // character would break the file name.
    if (name_.empty() || name_ == "." || name_ == ".." || name_.find('/') != std::string::npos ||
        has_control_character(name_)) {
        return support::fail(fmt::format("the application name \"{}\" cannot name an autostart entry", name_));
    }
    std::filesystem::path config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative XDG_CONFIG_HOME is ignored, and HOME/.config is used instead.
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return support::fail("neither XDG_CONFIG_HOME nor HOME names a folder");
        config = std::filesystem::path(home) / ".config";
    }
    return config / "autostart" / (name_ + ".desktop");
}

support::Result<void> XdgAutostart::enable() {
    auto path = entry_path();
    if (!path) return std::unexpected(path.error());
    if (!program_.is_absolute() || has_control_character(program_.string())) {
        return support::fail(fmt::format("the program path \"{}\" cannot be started at log-in", program_.string()));
    }
    // A line break would end the Icon line and start a key of its own.
    if (has_control_character(icon_)) {
        return support::fail(fmt::format("the icon name \"{}\" cannot name the entry's icon", icon_));
    }
    std::error_code code;
    std::filesystem::create_directories(path->parent_path(), code);
    if (code) return std::unexpected(os_error(code));

    // Written beside the entry, then renamed over it, so a reader never
    // sees half an entry.
    std::string temporary = path->string() + ".XXXXXX";
    // mkostemp replaces the six X's in place with a unique suffix, which is why temporary must be
    // a writable string.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_error(errno));
    support::Result<void> written;
    // Each later step runs only while written still holds success, so the first failure is the one
    // reported.
    if (const int error = write_all(fd, autostart_entry_text(name_, program_, icon_))) written = std::unexpected(os_error(error));
    // mkostemp creates the file with mode 0600; this makes the entry readable by others, like an
    // ordinary config file.
    if (written && ::fchmod(fd, 0644) != 0) written = std::unexpected(os_error(errno));
    // close is always attempted, to release the descriptor, but its error is reported only if
    // nothing failed earlier.
    if (::close(fd) != 0 && written) written = std::unexpected(os_error(errno));
    if (written && ::rename(temporary.c_str(), path->c_str()) != 0) written = std::unexpected(os_error(errno));
    // Any failure leaves no stray temporary file beside the entry; after a successful rename that
    // name no longer exists.
    if (!written) ::unlink(temporary.c_str());
    return written;
}

support::Result<void> XdgAutostart::disable() {
    auto path = entry_path();
    if (!path) return std::unexpected(path.error());
    // A missing entry already means disabled, so ENOENT counts as success and repeated calls
    // succeed.
    if (::unlink(path->c_str()) != 0 && errno != ENOENT) return std::unexpected(os_error(errno));
    return {};
}

support::Result<bool> XdgAutostart::is_enabled() {
    auto path = entry_path();
    if (!path) return std::unexpected(path.error());
    const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means a path component is a file rather than a folder; as with ENOENT, there is
        // no entry, so autostart is off.
        if (errno == ENOENT || errno == ENOTDIR) return false;
        return std::unexpected(os_error(errno));
    }
    std::string text;
    char buffer[4096];
    while (true) {
        const auto got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            // errno is saved first because close may overwrite it.
            const int code = errno;
            ::close(fd);
            return std::unexpected(os_error(code));
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // An entry that exists counts as enabled unless one of the switch-off keys is found.
    return !entry_switched_off(text);
}

}  // namespace os::linux_autostart
