#pragma once

// Who listens to which framework event: app-level handlers and page
// listeners. Thread-safe; delivery is the caller's.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/events.hpp"

namespace framework::detail {

struct PageListener {
    EventId id = 0;
    std::string webview_label;
    std::uint64_t handler_id = 0;
};

class EventBus {
public:
    EventId listen_app(std::string event, EventHandler handler);
    EventId listen_page(std::string event, std::string webview_label, std::uint64_t handler_id);
    // Removes an app listener, or a page listener of any webview.
    void unlisten(EventId id);
    // Removes a page listener only when it belongs to the webview.
    bool unlisten_page(std::string_view webview_label, EventId id);
    void forget_webview(std::string_view webview_label);
    void clear();

    std::vector<std::pair<EventId, EventHandler>> app_listeners(std::string_view event) const;
    std::vector<PageListener> page_listeners(std::string_view event) const;

private:
    struct AppEntry {
        std::string event;
        EventHandler handler;
    };
    struct PageEntry {
        std::string event;
        PageListener listener;
    };

    mutable std::mutex mutex_;
    EventId next_id_ = 1;
    std::map<EventId, AppEntry> app_;
    std::map<EventId, PageEntry> pages_;
};

}  // namespace framework::detail
