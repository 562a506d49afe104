#include "os/loopback_socket.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

namespace os {
namespace {

std::string last_socket_error_text() {
    // `errno` is copied first, because formatting may change it.
    const int code = errno;
    return fmt::format("{} (os error {})", std::system_category().message(code), code);
}

int descriptor(const Socket& socket) { return static_cast<int>(socket.get()); }

}  // namespace

void Socket::close() {
    if (is_open()) ::close(static_cast<int>(release()));
}

support::Result<std::uint16_t> local_port(const Socket& socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(descriptor(socket), reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        return support::fail(last_socket_error_text());
    }
    // `sin_port` is in network byte order, so it is converted before it is returned.
    return ntohs(address.sin_port);
}

support::Result<LoopbackListener> open_loopback_listener(int backlog) {
    auto could_not_listen = [] { return support::fail("could not listen: " + last_socket_error_text()); };

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return could_not_listen();
    Socket socket(fd);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for a free ephemeral port; `local_port` below reads which one was
    // chosen.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) return could_not_listen();
    if (::listen(fd, backlog) < 0) return could_not_listen();

    // Reads the current flags first, so `O_NONBLOCK` is added to them rather than replacing them.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return support::fail(last_socket_error_text());
    auto port = local_port(socket);
    if (!port) return std::unexpected(port.error());
    return LoopbackListener{std::move(socket), *port};
}

}  // namespace os
