#include "shell/signin/loopback_listener.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "shell/signin/io_error.hpp"

namespace kestrelvane::shell::signin {
namespace {

support::Result<void> switch_to_non_blocking(const OwnedSocket& socket) {
    const int flags = ::fcntl(socket.get(), F_GETFL);
    if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
        return support::fail(signin_io_error_text(last_os_error()));
    }
    return {};
}

}  // namespace

OwnedSocket& OwnedSocket::operator=(OwnedSocket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void OwnedSocket::close() {
    // The result of closing is of no use to anyone here.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

support::Result<std::uint16_t> local_port(const OwnedSocket& socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        return support::fail(signin_io_error_text(last_os_error()));
    }
    return ntohs(address.sin_port);
}

support::Result<BoundListener> open_loopback_listener() {
    auto could_not_listen = [] { return support::fail("could not listen: " + signin_io_error_text(last_os_error())); };

    OwnedSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.is_open()) return could_not_listen();

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        return could_not_listen();
    }
    if (::listen(socket.get(), LISTEN_BACKLOG) < 0) return could_not_listen();

    if (auto switched = switch_to_non_blocking(socket); !switched) return std::unexpected(switched.error());
    auto port = local_port(socket);
    if (!port) return std::unexpected(port.error());
    return BoundListener{std::move(socket), *port};
}

}  // namespace kestrelvane::shell::signin
