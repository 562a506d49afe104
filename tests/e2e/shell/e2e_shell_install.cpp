// The installed program as the desktop starts it. `cmake --install` puts the
// program into a temporary prefix that the desktop's search paths name;
// while this process runs the shell against a hosted application on
// loopback, the desktop's own tools name the installed entry as the handler
// of kestrelvane:// links, and a link opened with them starts the installed
// program, which hands it to this instance. The shell's windows carry the
// application icon and the WM_CLASS that the entry names.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "config/build_settings.hpp"
#include "harness/e2e.hpp"
#include "lib/run.hpp"
#include "shell/window/probe.hpp"
#include "shell_e2e.hpp"
#include "testing/locations.hpp"
#include "testing/tls/tls_test_server.hpp"

// Last: Xlib's macros (None, Success, ...) would rename names of the headers above.
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

const std::string kOrigin(kestrelvane::config::APP_ORIGIN);
const std::string kEntry = std::string(kestrelvane::config::APP_IDENTIFIER) + ".desktop";

std::string answer(const std::string& method, const std::string& target) {
    if (target == "/manifest.json") {
        return testing_tls::http_response(200, {"Content-Type: application/json"}, method == "HEAD" ? "" : "{}");
    }
    return testing_tls::http_response(200, {"Content-Type: text/html; charset=utf-8"},
                                      "<!doctype html><title>hosted</title><p>hosted</p>");
}

std::string host_of_origin() { return kOrigin.substr(kOrigin.find("://") + 3); }

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of `key` in a desktop entry's text.
std::string entry_value(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    }
    return {};
}

// What the window manager reads from a shell window.
struct WindowFacts {
    std::string instance;  // WM_CLASS, first part
    std::string klass;     // WM_CLASS, second part
    unsigned long icon_width = 0;
    unsigned long icon_height = 0;
    unsigned long icon_centre = 0;  // ARGB
};

WindowFacts facts_of(GtkWindow* window) {
    // A hidden window gets its X window, and with it its properties, here.
    gtk_widget_realize(GTK_WIDGET(window));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk_window));
    const Window xid = GDK_WINDOW_XID(gdk_window);
    WindowFacts facts;
    XClassHint hint{};
    if (XGetClassHint(display, xid, &hint)) {
        facts.instance = hint.res_name ? hint.res_name : "";
        facts.klass = hint.res_class ? hint.res_class : "";
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, xid, XInternAtom(display, "_NET_WM_ICON", False), 0, LONG_MAX / 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data) {
        // Format 32 comes as longs: width, height, then the rows of ARGB pixels.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        if (format == 32 && count >= 2) {
            facts.icon_width = values[0];
            facts.icon_height = values[1];
            const unsigned long centre = 2 + (values[1] / 2) * values[0] + values[0] / 2;
            if (centre < count) facts.icon_centre = values[centre] & 0xffffffffUL;
        }
        XFree(data);
    }
    return facts;
}

// The exit status of a process started by a step, once it has ended.
std::optional<int> ended(pid_t pid) { return pid > 0 ? shell_e2e::exited(pid) : std::optional<int>(-1); }

TEST(ShellInstall, TheDesktopStartsTheInstalledProgramForALink) {
    static e2e::Watchdog watchdog(std::chrono::seconds(120));
    static shell_e2e::Sandbox sandbox;
    static const std::filesystem::path prefix = sandbox.root() / "prefix";

    // Installed before the shell starts; the loop does not run yet.
    pid_t install = shell_e2e::spawn({test_locations::cmake_program(), "--install", test_locations::build_dir(),
                                      "--prefix", prefix.string()});
    ASSERT_GT(install, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(install, &status, 0), install);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "cmake --install failed";
    static const std::string entry = read_text(prefix / "share" / "applications" / kEntry);
    ASSERT_FALSE(entry.empty()) << "no desktop entry " << kEntry;

    // The desktop's search paths: the prefix first, so an entry installed
    // elsewhere on the machine does not answer for it.
    ::setenv("XDG_DATA_DIRS", ((prefix / "share").string() + ":/usr/local/share:/usr/share").c_str(), 1);
    ::setenv("PATH", ((prefix / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);

    static testing_tls::TestPki pki = testing_tls::make_test_pki(sandbox.root(), {"DNS:" + host_of_origin()});
    shell_e2e::redirect_host_to_loopback(host_of_origin(), pki.ca_file, sandbox.root());
    ASSERT_FALSE(testing::Test::HasFailure());
    static shell_e2e::HostedApp hosted(pki, answer);
    kestrelvane::shell::window::set_probe_test_ca_file(pki.ca_file);

    static pid_t query = -1;
    static pid_t opener = -1;
    static shell_e2e::Steps steps;
    steps
        .then("main opened on the hosted application",
              [] { return shell_e2e::loaded_uri("Kestrelvane") == kOrigin + "/"; })
        .then("both windows carry the icon and the entry's WM_CLASS",
              [] {
                  GtkWindow* panel = e2e::find_window("Kestrelvane Capture");
                  if (!panel) return false;
                  const std::string wm_class = entry_value(entry, "StartupWMClass");
                  EXPECT_FALSE(wm_class.empty()) << entry;
                  for (GtkWindow* window : {e2e::find_window("Kestrelvane"), panel}) {
                      const WindowFacts facts = facts_of(window);
                      EXPECT_EQ(facts.instance, wm_class) << gtk_window_get_title(window);
                      EXPECT_EQ(facts.klass, wm_class) << gtk_window_get_title(window);
                      EXPECT_EQ(facts.icon_width, 128u) << gtk_window_get_title(window);
                      EXPECT_EQ(facts.icon_height, 128u) << gtk_window_get_title(window);
                      EXPECT_EQ(facts.icon_centre, 0xff5eead0UL) << gtk_window_get_title(window);
                  }
                  return true;
              })
        .then("xdg-mime is asked for the link handler",
              [] {
                  query = shell_e2e::spawn({"xdg-mime", "query", "default", "x-scheme-handler/kestrelvane"},
                                           sandbox.root() / "handler.txt");
                  return true;
              })
        .then("xdg-mime names the installed entry",
              [] {
                  auto status = ended(query);
                  if (!status) return false;
                  EXPECT_EQ(*status, 0);
                  EXPECT_EQ(read_text(sandbox.root() / "handler.txt"), kEntry + "\n");
                  return true;
              })
        .then("gio opens a link",
              [] {
                  opener = shell_e2e::spawn({"gio", "open", "kestrelvane://open/chat?cid=42"});
                  return true;
              })
        .then("gio started the handler",
              [] {
                  auto status = ended(opener);
                  if (!status) return false;
                  EXPECT_EQ(*status, 0) << "gio open";
                  return true;
              })
        .then("the installed program handed the link over and main went to it",
              [] { return shell_e2e::loaded_uri("Kestrelvane") == kOrigin + "/chat?cid=42"; });
    steps.start();
    kestrelvane::run();
}

}  // namespace
