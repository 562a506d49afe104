#pragma once

// Framework events: named JSON payloads delivered to app-level listeners and
// to pages that listen.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace framework {

using EventId = std::uint64_t;

struct Event {
    EventId id = 0;           // the listener's id
    std::string name;
    std::string payload;      // compact JSON text
};

using EventHandler = std::function<void(const Event&)>;

// Event names: non-empty, ASCII letters, digits and "-/:_".
bool is_valid_event_name(std::string_view name);

}  // namespace framework
