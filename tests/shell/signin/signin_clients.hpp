#pragma once

// Real peers for the sign-in listener: a raw TCP client and a libcurl GET.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelvane::shell::signin::testing {

// A blocking IPv4 TCP client; every receive gives up after 10 seconds.
class RawClient {
public:
    // Connects to 127.0.0.1:`port`, from the local address `from`.
    explicit RawClient(std::uint16_t port, const char* from = "127.0.0.1");
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    std::uint16_t local_port() const;
    // True when every byte was handed to the kernel.
    bool send(std::string_view bytes);
    void shutdown_send();
    // Everything until the peer ends the stream (or resets it, or 10 s pass).
    std::string read_all();
    // True when the peer ends or resets the connection (within 10 s) without
    // having sent anything.
    bool closed_without_answer();
    // True when, looked at without waiting, the connection is open and
    // nothing has arrived on it.
    bool open_and_unanswered();
    void close();

private:
    int fd_ = -1;
    bool connected_ = false;
};

struct CurlReply {
    bool ok = false;  // a response arrived
    long status = 0;
    std::string headers;  // the raw header block as received
    std::string body;
};

// A GET without any proxy, 10-second limit.
CurlReply curl_get(const std::string& url);

// Waits (bounded, no sleeping) until the kernel shows no unread bytes queued
// on the server side of the loopback connection from `client_port` to
// `server_port`: the server has accepted it and read what was sent.
bool wait_until_server_read(std::uint16_t server_port, std::uint16_t client_port);

// Waits (bounded, no sleeping) until exactly `bytes` unread bytes are queued
// on the server side of that connection, accepted or not: they have arrived.
bool wait_until_server_holds(std::uint16_t server_port, std::uint16_t client_port, long bytes);

}  // namespace kestrelvane::shell::signin::testing
