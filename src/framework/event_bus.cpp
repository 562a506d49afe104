/*
 * Registers app listeners and page listeners under one mutex. Both maps take ids from a single
 * counter, so unlisten can try both maps with the same id. The lookups copy matching entries out
 * while the lock is held, so the caller can deliver events without the lock, and a handler may
 * listen or unlisten in the meantime.
 */
#include "framework/event_bus.hpp"

#include <utility>

namespace framework::detail {

EventId EventBus::listen_app(std::string event, EventHandler handler) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and grow by one for each registration; clear does not reset the counter.
    EventId id = next_id_++;
    app_.emplace(id, AppEntry{std::move(event), std::move(handler)});
    return id;
}

EventId EventBus::listen_page(std::string event, std::string webview_label, std::uint64_t handler_id) {
    std::lock_guard lock(mutex_);
    EventId id = next_id_++;
    pages_.emplace(id, PageEntry{std::move(event), PageListener{id, std::move(webview_label), handler_id}});
    return id;
}

void EventBus::unlisten(EventId id) {
    std::lock_guard lock(mutex_);
    app_.erase(id);
    pages_.erase(id);
}

bool EventBus::unlisten_page(std::string_view webview_label, EventId id) {
    std::lock_guard lock(mutex_);
    auto found = pages_.find(id);
    // A missing id and an id owned by another webview both return false and leave the map
    // unchanged.
    if (found == pages_.end() || found->second.listener.webview_label != webview_label) return false;
    pages_.erase(found);
    return true;
}

void EventBus::forget_webview(std::string_view webview_label) {
    std::lock_guard lock(mutex_);
    std::erase_if(pages_, [&](const auto& entry) { return entry.second.listener.webview_label == webview_label; });
}

void EventBus::clear() {
    std::lock_guard lock(mutex_);
    app_.clear();
    pages_.clear();
}

std::vector<std::pair<EventId, EventHandler>> EventBus::app_listeners(std::string_view event) const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<EventId, EventHandler>> out;
    // The map is ordered by id, so listeners come back in the order they registered.
    for (const auto& [id, entry] : app_) {
        if (entry.event == event) out.emplace_back(id, entry.handler);
    }
    return out;
}

std::vector<PageListener> EventBus::page_listeners(std::string_view event) const {
    std::lock_guard lock(mutex_);
    std::vector<PageListener> out;
    for (const auto& [id, entry] : pages_) {
        if (entry.event == event) out.push_back(entry.listener);
    }
    return out;
}

}  // namespace framework::detail
