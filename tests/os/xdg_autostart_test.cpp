// Start at log-in as an XDG autostart entry under a temporary
// XDG_CONFIG_HOME.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "os/linux/xdg_autostart.hpp"
#include "testing/scoped_env.hpp"

namespace {

namespace fs = std::filesystem;
using os::linux_autostart::XdgAutostart;

// Returns the whole file, or an empty string if it cannot be opened.
std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using testing_env::ScopedEnv;

// Each test gets a new temporary root, and XDG_CONFIG_HOME points into it while the test runs.
class XdgAutostartTest : public testing::Test {
protected:
    XdgAutostartTest() {
        char pattern[] = "/tmp/kv-autostart-XXXXXX";
        // mkdtemp replaces the Xs in pattern with a unique name, so the pattern must be a writable
        // array.
        root_ = ::mkdtemp(pattern);
        // The optional lets the variable be set only after root_ is known. Its destructor restores
        // the previous value after the destructor body has removed the root.
        config_.emplace("XDG_CONFIG_HOME", (root_ / "config").string());
    }
    ~XdgAutostartTest() override { fs::remove_all(root_); }

    fs::path entry() const { return root_ / "config" / "autostart" / "Kestrelvane.desktop"; }

    fs::path root_;
    std::optional<ScopedEnv> config_;
    // The member is declared after config_, but the tests expect the entry path to follow the
    // environment at each call, as the later tests show.
    XdgAutostart autostart{"Kestrelvane", "/opt/kestrelvane/kestrelvane-desktop", "com.kestrelvane.desktop"};
};

TEST_F(XdgAutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
    // Before enable, no entry exists and the answer is false rather than an error.
    EXPECT_EQ(autostart.is_enabled().value(), false);
    ASSERT_TRUE(autostart.enable().has_value());
    EXPECT_EQ(autostart.is_enabled().value(), true);
    EXPECT_EQ(read_file(entry()), "[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Version=1.0\n"
                                  "Name=Kestrelvane\n"
                                  "Exec=\"/opt/kestrelvane/kestrelvane-desktop\"\n"
                                  "Icon=com.kestrelvane.desktop\n"
                                  "Terminal=false\n"
                                  "StartupNotify=false\n"
                                  "X-GNOME-Autostart-enabled=true\n");
    struct stat info {};
    ASSERT_EQ(::stat(entry().c_str(), &info), 0);
    // The entry gets mode 0644.
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    ASSERT_TRUE(autostart.enable().has_value());  // again: same entry, no leftovers
    // A second enable rewrites the same single file and leaves no temporary file next to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(entry().parent_path()), fs::directory_iterator()), 1);

    ASSERT_TRUE(autostart.disable().has_value());
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(autostart.is_enabled().value(), false);
    // Disabling when nothing is there still succeeds.
    ASSERT_TRUE(autostart.disable().has_value());  // already off
}

// No state is cached. Removing the file by hand makes is_enabled false, and any entry file there,
// even one that enable did not write, makes it true.
TEST_F(XdgAutostartTest, EveryCallReadsTheSystemAfresh) {
    ASSERT_TRUE(autostart.enable().has_value());
    fs::remove(entry());
    EXPECT_EQ(autostart.is_enabled().value(), false);
    fs::create_directories(entry().parent_path());
    std::ofstream(entry()) << "[Desktop Entry]\nExec=other\n";
    EXPECT_EQ(autostart.is_enabled().value(), true);
}

TEST_F(XdgAutostartTest, EntrySwitchedOffBySessionSettingsIsOff) {
    fs::create_directories(entry().parent_path());
    // Hidden=true and X-GNOME-Autostart-enabled=false both switch the entry off, and spaces around
    // the "=" are still recognised.
    for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false", "Hidden = true"}) {
        std::ofstream(entry()) << "[Desktop Entry]\nExec=x\n" << line << "\n";
        EXPECT_EQ(autostart.is_enabled().value(), false) << line;
    }
    // enable rewrites a switched-off entry, so it reads as on again.
    ASSERT_TRUE(autostart.enable().has_value());
    EXPECT_EQ(autostart.is_enabled().value(), true);
}

TEST_F(XdgAutostartTest, ExecQuotesReservedCharacters) {
    const std::string text =
        os::linux_autostart::autostart_entry_text("Kestrel vane", "/opt/my apps/a\"b`c$d\\e%f/kv", "kv\\icon");
    EXPECT_NE(text.find("Name=Kestrel vane\n"), std::string::npos) << text;
    // In the quoted Exec value, each ", ` and $ gets a backslash and then every backslash is
    // doubled. So " becomes \\", and a backslash becomes four backslashes. % becomes %% and spaces
    // need no escape.
    EXPECT_NE(text.find("Exec=\"/opt/my apps/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e%%f/kv\"\n"), std::string::npos) << text;
    // Icon is not quoted, so only its backslash is doubled.
    EXPECT_NE(text.find("Icon=kv\\\\icon\n"), std::string::npos) << text;
}

// A relative XDG_CONFIG_HOME is ignored just as an unset one is, and the entry goes under
// HOME/.config.
TEST_F(XdgAutostartTest, RelativeConfigHomeFallsBackToHome) {
    ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    ScopedEnv home("HOME", (root_ / "home").string());
    EXPECT_EQ(autostart.entry_path().value(), root_ / "home" / ".config" / "autostart" / "Kestrelvane.desktop");
    ScopedEnv unset("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(autostart.entry_path().value(), root_ / "home" / ".config" / "autostart" / "Kestrelvane.desktop");
}

TEST_F(XdgAutostartTest, SystemErrorsCarryTheOsErrorForm) {
    // The autostart folder cannot be made where a file is in the way.
    fs::create_directories(root_ / "config");
    // A file where the autostart folder should be makes enable fail. The message ends in the
    // platform error number in the form "(os error N)", and two numbers are allowed because either
    // may be reported.
    std::ofstream(root_ / "config" / "autostart") << "not a folder";
    auto enabled = autostart.enable();
    ASSERT_FALSE(enabled.has_value());
    EXPECT_TRUE(enabled.error().message.ends_with("(os error 17)") ||
                enabled.error().message.ends_with("(os error 20)"))
        << enabled.error().message;
    // The same obstacle does not make is_enabled fail. It still answers false.
    EXPECT_EQ(autostart.is_enabled().value(), false);
}

TEST_F(XdgAutostartTest, NamesThatCannotNameAFileAreRefused) {
    // Names that are empty, that resolve to a directory, that cross a folder, or that contain a
    // newline are refused both by enable and by is_enabled.
    for (const char* name : {"", ".", "..", "a/b", "a\nb"}) {
        XdgAutostart bad(name, "/usr/bin/kv", "kv");
        EXPECT_FALSE(bad.enable().has_value()) << name;
        EXPECT_FALSE(bad.is_enabled().has_value()) << name;
    }
    // An Exec path that is not absolute is refused.
    XdgAutostart relative("Kestrelvane", "kv", "kv");
    EXPECT_FALSE(relative.enable().has_value());
    // A newline in the icon could add a line to the entry, so the value is refused.
    XdgAutostart bad_icon("Kestrelvane", "/usr/bin/kv", "kv\nExec=/bin/evil");
    EXPECT_FALSE(bad_icon.enable().has_value());
    // None of the refused enables wrote anything to the shared entry path.
    EXPECT_FALSE(fs::exists(entry()));
}

}  // namespace
