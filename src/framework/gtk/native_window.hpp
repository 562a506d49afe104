#pragma once

// A toplevel window around one page view, with the window menu bar on top.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>

#include "framework/gtk/glib_ptr.hpp"
#include "framework/gtk/menu_builder.hpp"
#include "framework/gtk/page_view.hpp"
#include "framework/image.hpp"
#include "framework/window_record.hpp"

namespace framework::gtk {

class NativeWindow {
public:
    // `close_requested` runs when the user asks to close the window; the
    // window stays until it is destroyed. Without an icon the window
    // manager shows its generic one. Without a page the window is empty
    // until `set_page` gives it one.
    NativeWindow(const WindowRecord& record, const std::optional<Image>& icon, std::unique_ptr<PageView> page,
                 std::function<void()> close_requested);
    ~NativeWindow();

    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    GtkWindow* window() const { return GTK_WINDOW(window_.get()); }
    bool has_page() const { return page_ != nullptr; }
    PageView& page() const { return *page_; }
    // Gives a window made without a page its page.
    void set_page(std::unique_ptr<PageView> page);
    bool decorated() const { return gtk_window_get_decorated(window()); }

    // Replaces the menu bar; nullptr removes it.
    void set_menu(const Menu* menu, std::shared_ptr<const MenuActions> actions);

    void show();
    void hide();
    bool visible() const;

private:
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, void* self);

    std::unique_ptr<PageView> page_;
    std::function<void()> close_requested_;
    ObjectRef<GtkWidget> window_;
    GtkWidget* box_ = nullptr;
    GtkWidget* menu_bar_ = nullptr;
    ObjectRef<GtkAccelGroup> accelerators_;
};

}  // namespace framework::gtk
