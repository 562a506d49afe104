/*
 * Keeps the set of connections that one sign-in wait serves, each shared with the coroutine
 * reading it. admit adds a connection and, once the limit is reached, evicts the one with the
 * oldest activity stamp; touch stamps activity from a running counter. release only removes an
 * entry, while eviction and drop_all also close the socket and mark it dropped.
 */
#include "shell/signin/served_connections.hpp"

#include <algorithm>

namespace kestrelvane::shell::signin {
namespace {

void drop_served_connection(ServedConnection& connection) {
    connection.dropped = true;
    std::error_code ignored;
    connection.socket.close(ignored);
}

}  // namespace

std::shared_ptr<ServedConnection> ServedConnections::admit(asio::ip::tcp::socket socket) {
    if (connections_.size() >= MAX_SERVED_CONNECTIONS) {
        // The lowest stamp is the idlest; on a tie, min_element keeps the earliest entry in the
        // vector.
        auto idlest = std::min_element(connections_.begin(), connections_.end(), [](const auto& a, const auto& b) {
            return a->last_active < b->last_active;
        });
        drop_served_connection(**idlest);
        connections_.erase(idlest);
    }
    auto connection = std::make_shared<ServedConnection>(std::move(socket));
    touch(*connection);
    connections_.push_back(connection);
    return connection;
}

void ServedConnections::release(const ServedConnection& connection) {
    std::erase_if(connections_, [&](const auto& held) { return held.get() == &connection; });
}

bool ServedConnections::any_reading() const {
    return std::any_of(connections_.begin(), connections_.end(), [](const auto& held) { return held->reading; });
}

void ServedConnections::drop_all() {
    for (const auto& connection : connections_) drop_served_connection(*connection);
    connections_.clear();
}

}  // namespace kestrelvane::shell::signin
