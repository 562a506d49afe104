/*
 * Keeps one JSON message queue per channel id behind a single mutex, usable from any thread. open
 * hands out ids from 1 upward; push appends only to an open channel; drain empties a queue into
 * one array.
 */
#include "framework/channels.hpp"

#include <utility>

namespace framework {

std::uint64_t ChannelStore::open() {
    std::lock_guard lock(mutex_);
    std::uint64_t id = next_id_++;
    queues_.emplace(id, std::deque<nlohmann::json>{});
    return id;
}

bool ChannelStore::push(std::uint64_t id, nlohmann::json message) {
    std::lock_guard lock(mutex_);
    auto found = queues_.find(id);
    if (found == queues_.end()) return false;
    found->second.push_back(std::move(message));
    return true;
}

std::optional<nlohmann::json> ChannelStore::drain(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto found = queues_.find(id);
    if (found == queues_.end()) return std::nullopt;
    // An open but empty channel yields an empty array, unlike an unknown id, which yields nothing.
    nlohmann::json out = nlohmann::json::array();
    for (auto& message : found->second) out.push_back(std::move(message));
    found->second.clear();
    return out;
}

void ChannelStore::close(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    queues_.erase(id);
}

void ChannelStore::clear() {
    std::lock_guard lock(mutex_);
    queues_.clear();
}

}  // namespace framework
