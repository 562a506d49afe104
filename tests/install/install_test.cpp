// `cmake --install` of the build tree: into a staging folder (DESTDIR) under
// the configured prefix, and into a prefix of its own. What it installs is
// checked as the desktop reads it, and with the desktop's validators.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "config/package_record.hpp"
#include "config/png_image.hpp"
#include "framework/child_process.hpp"
#include "testing/locations.hpp"
#include "testing/tls/test_pki.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kId(kestrelvane::config::APP_IDENTIFIER);

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Run {
    std::optional<int> status;
    std::string output;  // standard output
};

Run run_program(const std::vector<std::string>& command, const std::vector<std::string>& env = {}) {
    fwtest::ChildProcess child(command, env, fs::temp_directory_path().string());
    EXPECT_TRUE(child.started()) << command[0];
    Run run;
    run.status = child.wait_exit(120s);
    run.output = child.pending_output();
    return run;
}

// The keys of a desktop entry's [Desktop Entry] group.
std::map<std::string, std::string> entry_keys(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(text);
    bool in_group = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("[")) {
            in_group = line == "[Desktop Entry]";
        } else if (in_group && line.find('=') != std::string::npos) {
            keys[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
    }
    return keys;
}

std::set<std::string> files_under(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_directory()) files.insert(fs::relative(item.path(), root).string());
    }
    return files;
}

const std::vector<std::uint32_t> kIconSides{16, 24, 32, 48, 64, 128, 256};

class InstallTree : public testing::Test {
protected:
    // `cmake --install` with these extra arguments and environment entries.
    void install(const std::vector<std::string>& arguments, const std::vector<std::string>& env) {
        std::vector<std::string> command{test_locations::cmake_program(), "--install", test_locations::build_dir()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        auto run = run_program(command, env);
        ASSERT_EQ(run.status, 0) << run.output;
    }

    testing_tls::TempDir scratch;
};

TEST_F(InstallTree, StagingFolderHoldsTheProgramEntryIconsAndMetainfoUnderThePrefix) {
    const fs::path destdir = fs::path(scratch.path()) / "stage";
    install({}, {"DESTDIR=" + destdir.string()});
    const fs::path prefix = destdir / fs::path(test_locations::install_prefix()).relative_path();

    // Nothing outside the prefix, nothing but these, and no desktop caches:
    // those belong to the target system.
    std::set<std::string> expected{"bin/kestrelvane-desktop", "share/applications/" + kId + ".desktop",
                                   "share/metainfo/" + kId + ".metainfo.xml"};
    for (auto side : kIconSides) {
        expected.insert("share/icons/hicolor/" + std::to_string(side) + "x" + std::to_string(side) + "/apps/" + kId +
                        ".png");
    }
    EXPECT_EQ(files_under(destdir), [&] {
        std::set<std::string> under_destdir;
        for (const auto& file : expected) under_destdir.insert(fs::relative(prefix / file, destdir).string());
        return under_destdir;
    }());

    // The program is this build's, under its installed name.
    auto version = run_program({(prefix / "bin" / "kestrelvane-desktop").string(), "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string(kestrelvane::config::PRODUCT_NAME) + " " +
                                  std::string(kestrelvane::config::PRODUCT_VERSION) + "\n");

    // The entry starts the program for kestrelvane:// links, under the
    // program's WM_CLASS, with the installed icon.
    const fs::path entry = prefix / "share" / "applications" / (kId + ".desktop");
    auto keys = entry_keys(read_text(entry));
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], kestrelvane::config::PRODUCT_NAME);
    EXPECT_EQ(keys["Comment"], kestrelvane::config::DESCRIPTION);
    EXPECT_EQ(keys["Exec"], std::string(kestrelvane::config::PACKAGE_NAME) + " %u");
    EXPECT_EQ(keys["MimeType"], "x-scheme-handler/" + std::string(kestrelvane::config::DEEP_LINK_SCHEME) + ";");
    EXPECT_EQ(keys["Icon"], kId);
    EXPECT_EQ(keys["StartupWMClass"], kId);
    EXPECT_FALSE(keys["Categories"].empty());
    auto entry_check = run_program({test_locations::desktop_file_validate(), entry.string()});
    EXPECT_EQ(entry_check.status, 0) << entry_check.output;

    // Every icon is the mark at the size its folder names.
    for (auto side : kIconSides) {
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        const std::string png = read_text(prefix / "share" / "icons" / "hicolor" / size / "apps" / (kId + ".png"));
        auto image = kestrelvane::config::decode_png(
            std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
        ASSERT_TRUE(image.has_value()) << size;
        EXPECT_EQ(image->width, side) << size;
        EXPECT_EQ(image->height, side) << size;
    }

    // The metainfo describes this application, launched by this entry.
    const fs::path metainfo = prefix / "share" / "metainfo" / (kId + ".metainfo.xml");
    const std::string xml = read_text(metainfo);
    for (const std::string& element : std::vector<std::string>{
             "<id>" + kId + "</id>", "<launchable type=\"desktop-id\">" + kId + ".desktop</launchable>",
             "<binary>kestrelvane-desktop</binary>", "<name>Kestrelvane</name>"}) {
        EXPECT_NE(xml.find(element), std::string::npos) << element;
    }
    auto metainfo_check = run_program({test_locations::appstreamcli(), "validate", "--no-net", metainfo.string()});
    EXPECT_EQ(metainfo_check.status, 0) << metainfo_check.output;
}

// Installed into the prefix itself, the desktop finds the handler and the
// icons at once: the database and the cache are refreshed.
TEST_F(InstallTree, PrefixOfItsOwnGetsTheDesktopDatabaseAndIconCache) {
    const fs::path prefix = fs::path(scratch.path()) / "prefix";
    install({"--prefix", prefix.string()}, {"DESTDIR="});
    EXPECT_NE(read_text(prefix / "share" / "applications" / "mimeinfo.cache")
                  .find("\nx-scheme-handler/kestrelvane=" + kId + ".desktop;\n"),
              std::string::npos);
    EXPECT_NE(read_text(prefix / "share" / "icons" / "hicolor" / "icon-theme.cache").find(kId), std::string::npos);
}

}  // namespace
