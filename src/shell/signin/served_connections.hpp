#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <asio/ip/tcp.hpp>

namespace kestrelvane::shell::signin {

// At most this many connections are served at once by one sign-in wait.
inline constexpr std::size_t MAX_SERVED_CONNECTIONS = 32;

struct ServedConnection {
    explicit ServedConnection(asio::ip::tcp::socket socket) : socket(std::move(socket)) {}

    asio::ip::tcp::socket socket;
    // Its request head is still being read.
    bool reading = true;
    // Closed by the serving side: it gets no answer.
    bool dropped = false;
    // When it was admitted or last delivered bytes, in the order of such events.
    std::uint64_t last_active = 0;
};

// The connections one wait serves at once. Beyond the limit the one idle for
// longest is dropped, so idle peers cannot crowd out the browser.
// Not thread-safe: every use runs on the wait's strand.
class ServedConnections {
public:
    ServedConnections() = default;
    ServedConnections(const ServedConnections&) = delete;
    ServedConnections& operator=(const ServedConnections&) = delete;
    ~ServedConnections() { drop_all(); }

    std::shared_ptr<ServedConnection> admit(asio::ip::tcp::socket socket);
    // The connection delivered bytes: it is the least idle now.
    void touch(ServedConnection& connection) { connection.last_active = ++activity_; }
    // Its service has ended; the connection leaves the set and is not dropped later.
    void release(const ServedConnection& connection);
    bool any_reading() const;
    // Closes every connection in the set without an answer.
    void drop_all();

private:
    std::uint64_t activity_ = 0;
    std::vector<std::shared_ptr<ServedConnection>> connections_;
};

}  // namespace kestrelvane::shell::signin
