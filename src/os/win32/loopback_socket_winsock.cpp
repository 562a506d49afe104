#include "os/loopback_socket.hpp"

#include <winsock2.h>

#include <cstdint>
#include <mutex>

#include "os/win32/system_error.hpp"
#include "os/win32/windows_api.hpp"

namespace os {
namespace {

std::string last_socket_error_text() { return win32::os_error_text(::WSAGetLastError()); }

SOCKET handle_of(const Socket& socket) { return static_cast<SOCKET>(socket.get()); }

// The socket library is started once, with the process's first socket, and
// stays started for the rest of the process.
support::Result<void> start_socket_library() {
    static std::once_flag once;
    // WSAStartup returns its error code directly rather than through WSAGetLastError, so the code
    // is kept here. Because the call_once lambda does not throw, a failed start is never retried
    // and every later call reports the same error.
    static int started = -1;
    std::call_once(once, [] {
        WSADATA data{};
        started = ::WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (started != 0) return support::fail(win32::os_error_text(started));
    return {};
}

}  // namespace

void Socket::close() {
    if (is_open()) ::closesocket(static_cast<SOCKET>(release()));
}

support::Result<std::uint16_t> local_port(const Socket& socket) {
    sockaddr_in address{};
    int length = sizeof address;
    if (::getsockname(handle_of(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return support::fail(last_socket_error_text());
    }
    // sin_port is in network byte order, so ntohs turns it into the host value.
    return ntohs(address.sin_port);
}

support::Result<LoopbackListener> open_loopback_listener(int backlog) {
    if (auto started = start_socket_library(); !started) return support::fail("could not listen: " + started.error().message);
    auto could_not_listen = [] { return support::fail("could not listen: " + last_socket_error_text()); };

    // Overlapped, as the asynchronous runtime's I/O needs it; never inherited
    // by the processes this program starts.
    const SOCKET handle =
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (handle == INVALID_SOCKET) return could_not_listen();
    // The handle is wrapped before any later step can fail.
    Socket socket(static_cast<NativeSocket>(handle));

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; local_port reads back the one it chose.
    address.sin_port = 0;
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return could_not_listen();
    if (::listen(handle, backlog) != 0) return could_not_listen();

    u_long non_blocking = 1;
    // Non-blocking mode makes an accept with no waiting connection return at once instead of
    // blocking.
    if (::ioctlsocket(handle, FIONBIO, &non_blocking) != 0) return support::fail(last_socket_error_text());
    auto port = local_port(socket);
    if (!port) return std::unexpected(port.error());
    return LoopbackListener{std::move(socket), *port};
}

}  // namespace os
