#pragma once

// Message channels: queues of JSON messages that a page drains with the
// internal fetch command, which needs no grant (the channel id is the key).

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace framework {

// The internal command a page sends to drain a channel: {"id": <channel>}.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__channel|fetch";

class ChannelStore {
public:
    std::uint64_t open();
    // False when the channel is unknown or closed.
    bool push(std::uint64_t id, nlohmann::json message);
    // Every queued message, oldest first, as an array; nothing for an unknown channel.
    std::optional<nlohmann::json> drain(std::uint64_t id);
    void close(std::uint64_t id);
    void clear();

private:
    std::mutex mutex_;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, std::deque<nlohmann::json>> queues_;
};

}  // namespace framework
