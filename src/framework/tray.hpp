#pragma once

// Tray icons: an id, an image, a tooltip, a menu and handlers.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/image.hpp"
#include "framework/menu.hpp"
#include "support/error.hpp"

namespace framework {

namespace detail { class AppCore; }

enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };

struct TrayIconEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave };

    Kind kind = Kind::Click;
    std::string tray_id;
    MouseButton button = MouseButton::Left;
    MouseButtonState button_state = MouseButtonState::Up;
};

// Called on the event-loop thread for the icon's own pointer events.
using TrayIconEventHandler = std::function<void(const TrayIconEvent& event)>;

// What a backend needs to show a tray icon.
struct TraySpec {
    std::string id;
    std::optional<Image> icon;
    std::optional<std::string> tooltip;
    std::optional<Menu> menu;
    bool show_menu_on_left_click = true;
};

// A handle to a tray icon kept by the framework; operations look the icon up
// by id and fail once it is gone. Event-loop thread only.
class TrayIcon {
public:
    TrayIcon(std::shared_ptr<detail::AppCore> core, std::string id);

    const std::string& id() const { return id_; }
    support::Result<void> set_menu(std::optional<Menu> menu) const;
    support::Result<void> set_tooltip(std::optional<std::string> tooltip) const;

private:
    std::shared_ptr<detail::AppCore> core_;
    std::string id_;
};

class AppHandle;

class TrayBuilder {
public:
    explicit TrayBuilder(std::string id);

    TrayBuilder& icon(Image image);
    TrayBuilder& tooltip(std::string text);
    TrayBuilder& menu(Menu menu);
    TrayBuilder& show_menu_on_left_click(bool show);
    // Joins the app-wide menu-event handler list when the icon is built.
    TrayBuilder& on_menu_event(MenuEventHandler handler);
    TrayBuilder& on_tray_icon_event(TrayIconEventHandler handler);

    // Creates the icon; fails when the id is taken or the backend refuses.
    // Event-loop thread only.
    support::Result<TrayIcon> build(const AppHandle& app);

private:
    TraySpec spec_;
    MenuEventHandler menu_handler_;
    TrayIconEventHandler icon_handler_;
};

}  // namespace framework
