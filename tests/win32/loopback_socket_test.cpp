/*
 * Tests open_loopback_listener and the Socket it returns, using a small blocking Winsock client.
 * The listener must be bound to the IPv4 loopback at a port the system chose. It must be reachable
 * over IPv4 but not IPv6, non-blocking and not inherited. Once closed, it must refuse connections.
 * A moved-from socket must report not open.
 */
#include "os/loopback_socket.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include "os/win32/windows_api.hpp"

namespace os {
namespace {

// A blocking client socket of the test, connected or not.
class Client {
public:
    // A failed socket() leaves INVALID_SOCKET; connect then fails and the destructor skips the
    // close.
    explicit Client(int family) : handle_(::socket(family, SOCK_STREAM, IPPROTO_TCP)) {}
    ~Client() {
        if (handle_ != INVALID_SOCKET) ::closesocket(handle_);
    }
    bool connect_v4(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // htonl and htons put the address and port in network byte order, as sockaddr_in requires.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return ::connect(handle_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    bool connect_v6(std::uint16_t port) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(port);
        return ::connect(handle_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }

private:
    SOCKET handle_;
};

TEST(LoopbackListener, ListensOnTheIpv4LoopbackAtAPortOfTheSystems) {
    auto listener = open_loopback_listener(128);
    ASSERT_TRUE(listener) << listener.error().message;
    ASSERT_NE(listener->port, 0);
    EXPECT_EQ(local_port(listener->socket), listener->port);

    Client v4(AF_INET);
    EXPECT_TRUE(v4.connect_v4(listener->port));
    Client v6(AF_INET6);
    // ::1 is a different address, so a refused connection shows that the listener is bound to IPv4
    // only.
    EXPECT_FALSE(v6.connect_v6(listener->port)) << "the IPv6 loopback does not reach it";

    const auto handle = static_cast<SOCKET>(listener->socket.get());
    sockaddr_in peer{};
    int length = sizeof peer;
    // The v4 client's connection already waits in the backlog, so accept returns it even on a
    // non-blocking listener.
    const SOCKET accepted = ::accept(handle, reinterpret_cast<sockaddr*>(&peer), &length);
    ASSERT_NE(accepted, INVALID_SOCKET) << ::WSAGetLastError();
    EXPECT_EQ(ntohl(peer.sin_addr.s_addr), INADDR_LOOPBACK);
    ::closesocket(accepted);
}

TEST(LoopbackListener, IsNonBlockingAndNotInherited) {
    auto listener = open_loopback_listener(128);
    ASSERT_TRUE(listener);
    const auto handle = static_cast<SOCKET>(listener->socket.get());
    // Nothing waiting: a non-blocking accept answers at once.
    EXPECT_EQ(::accept(handle, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(::WSAGetLastError(), WSAEWOULDBLOCK);
    DWORD flags = 0;
    // A SOCKET is a kernel handle, so GetHandleInformation reports its inherit flag; zero means
    // child processes do not receive it.
    ASSERT_TRUE(::GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
}

TEST(LoopbackListener, ClosingRefusesLaterConnections) {
    auto listener = open_loopback_listener(128);
    ASSERT_TRUE(listener);
    const std::uint16_t port = listener->port;
    listener->socket.close();
    EXPECT_FALSE(listener->socket.is_open());
    listener->socket.close();  // closing twice is harmless
    Client client(AF_INET);
    // With the socket closed, nothing listens at that port, so connect fails.
    EXPECT_FALSE(client.connect_v4(port));
}

TEST(LoopbackListener, EachListenerHasItsOwnPort) {
    auto first = open_loopback_listener(128);
    auto second = open_loopback_listener(128);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->port, second->port);
    Socket moved = std::move(first->socket);
    EXPECT_FALSE(first->socket.is_open());
    // The moved socket still reports the first listener's port.
    EXPECT_EQ(local_port(moved), first->port);
}

}  // namespace
}  // namespace os
