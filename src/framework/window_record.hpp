/*
 * Plain data types that describe one window's configuration: its first page, a position, an
 * overflow margin, a colour, visual effects, several small enums, and the WindowRecord that
 * gathers them with their defaults. Every struct uses a defaulted operator==, so two values are
 * equal only when each member matches in declaration order. For optional members, an absent value
 * and a present one never compare equal, even when the present value equals the default.
 */
#pragma once

// The configuration record of one window. Fields keep their declaration
// order; optional fields are absent unless set. Numbers are logical pixels.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace framework {

// What a window's webview loads first: a path among the local pages
// ("index.html") or an absolute URL.
struct WindowPage {
    // Kind says how `value` is read, as a path among local pages or as an absolute URL; nothing
    // here checks that `value` fits its kind.
    enum class Kind { Local, External };

    // A default-constructed page is Local "index.html", so a record whose url is never set loads
    // that local page.
    Kind kind = Kind::Local;
    std::string value = "index.html";

    // Both factories take the text exactly as given, with no check of its form, and move it into
    // the page.
    static WindowPage local(std::string path) { return {Kind::Local, std::move(path)}; }
    static WindowPage external(std::string url) { return {Kind::External, std::move(url)}; }

    // Equality compares kind as well as text, so local("a") and external("a") are different pages.
    friend bool operator==(const WindowPage&, const WindowPage&) = default;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
    friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

// The members are unsigned 32-bit, so a margin cannot be negative; the default is 0 by 0.
struct OverflowMargin {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const OverflowMargin&, const OverflowMargin&) = default;
};

struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    // Alpha defaults to 255 while the colour channels default to 0, so Rgba{} is opaque black.
    std::uint8_t alpha = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

// effects keeps its names in the order given; state, radius and color stay absent unless set.
struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<std::string> state;
    std::optional<double> radius;
    std::optional<Rgba> color;
    friend bool operator==(const WindowEffects&, const WindowEffects&) = default;
};

inline constexpr const char* kDefaultWindowTitle = "Untitled window";

// The trailing numbers count the 63 fields in declaration order, which is also the order the
// defaulted equality compares them in.
struct WindowRecord {
    std::string label = "main";                                    // 1
    bool create = true;                                            // 2
    WindowPage url;                                                // 3
    std::optional<std::string> user_agent;                         // 4
    bool drag_drop_enabled = true;                                 // 5
    bool center = false;                                           // 6
    // x and y are optional and independent of `center`; the record itself does not decide between
    // an explicit position and centring.
    std::optional<double> x;                                       // 7
    std::optional<double> y;                                       // 8
    // Size defaults to 800 by 600 logical pixels; min and max bounds stay absent unless set.
    double width = 800;                                            // 9
    double height = 600;                                           // 10
    std::optional<double> min_width;                               // 11
    std::optional<double> min_height;                              // 12
    std::optional<double> max_width;                               // 13
    std::optional<double> max_height;                              // 14
    // Three states: absent, a plain bool, or an explicit margin. A bool false that is present is
    // still distinct from absent.
    std::optional<std::variant<bool, OverflowMargin>> prevent_overflow;  // 15
    bool resizable = true;                                         // 16
    bool maximizable = true;                                       // 17
    bool minimizable = true;                                       // 18
    bool closable = true;                                          // 19
    // Starts out as kDefaultWindowTitle, so a window without a set title is never untitled in the
    // empty-string sense.
    std::string title = kDefaultWindowTitle;                       // 20
    bool fullscreen = false;                                       // 21
    bool focus = true;                                             // 22
    bool focusable = true;                                         // 23
    bool transparent = false;                                      // 24
    bool maximized = false;                                        // 25
    bool visible = true;                                           // 26
    bool decorations = true;                                       // 27
    bool always_on_bottom = false;                                 // 28
    bool always_on_top = false;                                    // 29
    bool visible_on_all_workspaces = false;                        // 30
    bool content_protected = false;                                // 31
    bool skip_taskbar = false;                                     // 32
    std::optional<std::string> window_classname;                   // 33
    bool no_redirection_bitmap = false;                            // 34
    // theme is optional while title_bar_style is not: an absent theme is a state of its own, but
    // the title bar always has one of its three styles.
    std::optional<Theme> theme;                                    // 35
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;        // 36
    std::optional<LogicalPosition> traffic_light_position;         // 37
    bool hidden_title = false;                                     // 38
    bool accept_first_mouse = false;                               // 39
    std::optional<std::string> tabbing_identifier;                 // 40
    std::optional<std::string> additional_browser_args;            // 41
    bool shadow = true;                                            // 42
    std::optional<WindowEffects> window_effects;                   // 43
    bool incognito = false;                                        // 44
    std::optional<std::string> parent;                             // 45
    std::optional<std::string> proxy_url;                          // 46
    bool zoom_hotkeys_enabled = false;                             // 47
    bool browser_extensions_enabled = false;                       // 48
    bool use_https_scheme = false;                                 // 49
    // Absent, true and false are three distinct settings here.
    std::optional<bool> devtools;                                  // 50
    std::optional<Rgba> background_color;                          // 51
    std::optional<BackgroundThrottling> background_throttling;     // 52
    bool javascript_disabled = false;                              // 53
    bool allow_link_preview = true;                                // 54
    bool disable_input_accessory_view = false;                     // 55
    std::optional<std::string> data_directory;                     // 56
    // When present, this identifier is exactly 16 bytes.
    std::optional<std::array<std::uint8_t, 16>> data_store_identifier;  // 57
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;     // 58
    bool limit_navigations_to_app_bound_domains = false;           // 59
    std::optional<std::string> activity_name;                      // 60
    std::optional<std::string> created_by_activity_name;           // 61
    std::optional<std::string> requested_by_scene_identifier;      // 62
    bool general_autofill_enabled = true;                          // 63

    friend bool operator==(const WindowRecord&, const WindowRecord&) = default;
};

}  // namespace framework
