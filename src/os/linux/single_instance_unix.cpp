// Single instance over a Unix stream socket: the first start listens and
// publishes its socket at the rendezvous, a later start connects, sends
// {"args": [...], "cwd": "..."} and ends once the running instance has
// closed the connection.

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "os/known_folders.hpp"
#include "os/linux/instance_rendezvous.hpp"
#include "os/linux/unique_fd.hpp"
#include "os/second_start_message.hpp"
#include "os/single_instance.hpp"

namespace os {

namespace {

constexpr std::size_t kMaxMessage = 1 << 20;
constexpr int kPeerTimeoutMs = 5000;

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

support::Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof(address.sun_path)) {
        return support::fail("single-instance socket path is too long: " + text);
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// Only a peer running as this user is heard, and spoken to.
bool peer_is_same_user(int fd) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == ::geteuid();
}

// Reads until the peer closes its side, at most kMaxMessage bytes.
std::optional<std::string> read_to_end(int fd, int timeout_ms) {
    std::string data;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd waiting{fd, POLLIN, 0};
        int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return data;
        data.append(buffer, static_cast<std::size_t>(got));
        if (data.size() > kMaxMessage) return std::nullopt;
    }
}

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

class UnixInstanceListener final : public InstanceListener {
public:
    UnixInstanceListener(InstanceRendezvous rendezvous, UniqueFd listen_fd, UniqueFd wake_fd,
                         std::filesystem::path socket, ino_t inode, std::function<void(SecondStart)> on_second_start)
        : rendezvous_(std::move(rendezvous)),
          listen_fd_(std::move(listen_fd)),
          wake_fd_(std::move(wake_fd)),
          socket_(std::move(socket)),
          inode_(inode),
          on_second_start_(std::move(on_second_start)) {
        thread_ = std::thread([this] { serve(); });
    }

    ~UnixInstanceListener() override {
        std::uint64_t one = 1;
        (void)!::write(wake_fd_.get(), &one, sizeof(one));
        thread_.join();
        listen_fd_.reset();
        // This instance's socket, then the folder made for it, then the link.
        struct stat status{};
        if (::lstat(socket_.c_str(), &status) == 0 && status.st_ino == inode_) ::unlink(socket_.c_str());
        ::rmdir(socket_.parent_path().c_str());
        rendezvous_.withdraw(socket_);
    }

private:
    void serve() {
        while (true) {
            pollfd waiting[2] = {{listen_fd_.get(), POLLIN, 0}, {wake_fd_.get(), POLLIN, 0}};
            int ready = ::poll(waiting, 2, -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || (waiting[1].revents & POLLIN) != 0) return;
            if ((waiting[0].revents & POLLIN) == 0) continue;
            UniqueFd peer(::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!peer) continue;
            if (!peer_is_same_user(peer.get())) continue;
            auto text = read_to_end(peer.get(), kPeerTimeoutMs);
            if (!text) continue;
            if (auto start = decode_second_start(*text)) on_second_start_(std::move(*start));
            // Closing tells the second start that it may end.
        }
    }

    InstanceRendezvous rendezvous_;
    UniqueFd listen_fd_;
    UniqueFd wake_fd_;
    std::filesystem::path socket_;
    ino_t inode_;
    std::function<void(SecondStart)> on_second_start_;
    std::thread thread_;
};

// NoListener: nobody listens at the socket any more. Foreign: the peer is
// not of this user; it is told nothing.
enum class Handoff { Delivered, NoListener, Foreign, Failed };

Handoff hand_over(const std::filesystem::path& socket, const SecondStart& own, std::string& error) {
    auto address = socket_address(socket);
    if (!address) return Handoff::NoListener;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        error = errno_text("socket");
        return Handoff::Failed;
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED) return Handoff::NoListener;
        error = errno_text("connect to the running instance");
        return Handoff::Failed;
    }
    if (!peer_is_same_user(fd.get())) return Handoff::Foreign;
    if (!send_all(fd.get(), encode_second_start(own)) || ::shutdown(fd.get(), SHUT_WR) != 0) {
        error = errno_text("send to the running instance");
        return Handoff::Failed;
    }
    (void)read_to_end(fd.get(), kPeerTimeoutMs);
    return Handoff::Delivered;
}

// Binds and listens at a fresh socket path and publishes it.
support::Result<InstanceClaim> listen_and_publish(InstanceRendezvous rendezvous,
                                                  std::function<void(SecondStart)> on_second_start) {
    auto socket = rendezvous.new_socket_path();
    if (!socket) return std::unexpected(socket.error());
    auto address = socket_address(*socket);
    if (!address) return std::unexpected(address.error());
    auto given_up = [&](std::string error) {
        remove_socket_folder(*socket);
        return support::fail(std::move(error));
    };
    UniqueFd listen_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listen_fd) return given_up(errno_text("socket"));
    mode_t previous = ::umask(0077);
    int bound = ::bind(listen_fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
    int bind_errno = errno;
    ::umask(previous);
    errno = bind_errno;
    if (bound != 0) return given_up(errno_text("bind the single-instance socket"));
    if (::listen(listen_fd.get(), 16) != 0) return given_up(errno_text("listen"));
    struct stat status{};
    if (::lstat(socket->c_str(), &status) != 0) return given_up(errno_text("stat"));
    UniqueFd wake_fd(::eventfd(0, EFD_CLOEXEC));
    if (!wake_fd) return given_up(errno_text("eventfd"));
    if (auto published = rendezvous.publish(*socket); !published) return given_up(published.error().message);
    return InstanceClaim{std::make_unique<UnixInstanceListener>(std::move(rendezvous), std::move(listen_fd),
                                                                std::move(wake_fd), *socket, status.st_ino,
                                                                std::move(on_second_start))};
}

}  // namespace

support::Result<InstanceClaim> claim_single_instance(const std::filesystem::path& socket_path, const SecondStart& own,
                                                     std::function<void(SecondStart)> on_second_start) {
    auto rendezvous = InstanceRendezvous::open(socket_path);
    if (!rendezvous) return std::unexpected(rendezvous.error());
    // Starts claiming at the same time take turns, so they agree on one
    // instance and none replaces the link another has just published.
    auto lock = rendezvous->lock();
    if (!lock) return std::unexpected(lock.error());
    auto published = rendezvous->published_socket();
    if (!published) return std::unexpected(published.error());
    if (*published) {
        std::string error;
        switch (hand_over(**published, own, error)) {
            case Handoff::Delivered: return InstanceClaim{HandedOver{}};
            case Handoff::Failed: return support::fail(error);
            // Left by an instance that ended without removing it.
            case Handoff::NoListener: remove_socket_folder(**published); break;
            case Handoff::Foreign: break;
        }
    }
    return listen_and_publish(std::move(*rendezvous), std::move(on_second_start));
}

support::Result<std::filesystem::path> instance_socket_path(std::string_view identifier) {
    if (identifier.empty() || identifier == "." || identifier == ".." ||
        identifier.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return support::fail("the application identifier cannot name a socket: " + std::string(identifier));
    }
    // The data folder, unlike the runtime and temporary folders, is the same
    // for every start of the user.
    auto data = app_data_dir(identifier);
    if (!data) return std::unexpected(data.error());
    std::error_code error;
    std::filesystem::create_directories(*data, error);
    if (error) return support::fail("cannot create the data folder " + data->string() + ": " + error.message());
    return *data / "instance" / (std::string(identifier) + ".sock");
}

}  // namespace os
