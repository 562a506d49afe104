// Single instance over a Unix stream socket: the first start listens and
// publishes its socket at the rendezvous; a later start connects, sends
// {"args": [...], "cwd": "..."}, shuts its sending side and reads the answer:
// "taken" once the running app has taken the start, "refused" from an
// instance that has begun to end. Anything else, a close without an answer
// included, means the start was not taken. A message longer than the
// instance reads is not sent at all.

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "os/known_folders.hpp"
#include "os/linux/instance_rendezvous.hpp"
#include "os/linux/unique_fd.hpp"
#include "os/second_start_message.hpp"
#include "os/single_instance.hpp"

namespace os {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxAnswer = 64;
constexpr std::string_view kTaken = "taken";
constexpr std::string_view kRefused = "refused";
// How often a start tries again to queue at an instance whose queue is full.
constexpr std::chrono::milliseconds kRetryInterval{20};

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

// Whether the peer has closed its socket (both ways: a start that waits for
// its answer has shut only its sending side).
bool peer_closed(int fd) {
    pollfd state{fd, 0, 0};
    return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int left_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

enum class Wait { Ready, TimedOut, Woken, Failed };

// Waits until `fd` is ready for `events`, `wake_fd` (when given) is
// readable, or the deadline passes.
Wait wait_for(int fd, short events, Clock::time_point deadline, int wake_fd = -1) {
    while (true) {
        pollfd waiting[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
        const int ready = ::poll(waiting, wake_fd >= 0 ? 2 : 1, left_ms(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Wait::Failed;
        if (ready == 0) return Wait::TimedOut;
        if (wake_fd >= 0 && (waiting[1].revents & POLLIN) != 0) return Wait::Woken;
        return Wait::Ready;
    }
}

enum class Read { Whole, TimedOut, Reset, Failed };

// Reads until the peer shuts its sending side, at most `limit` bytes.
Read read_to_end(int fd, std::size_t limit, Clock::time_point deadline, std::string& data, int wake_fd = -1) {
    char buffer[4096];
    while (true) {
        switch (wait_for(fd, POLLIN, deadline, wake_fd)) {
            case Wait::Ready: break;
            case Wait::TimedOut: return Read::TimedOut;
            case Wait::Woken:
            case Wait::Failed: return Read::Failed;
        }
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) return errno == ECONNRESET ? Read::Reset : Read::Failed;
        if (got == 0) return Read::Whole;
        data.append(buffer, static_cast<std::size_t>(got));
        if (data.size() > limit) return Read::Failed;
    }
}

class UnixInstanceListener final : public InstanceListener {
public:
    UnixInstanceListener(InstanceRendezvous rendezvous, UniqueFd listen_fd, UniqueFd wake_fd,
                         std::filesystem::path socket, ino_t inode, SecondStartSink on_second_start,
                         std::chrono::milliseconds take_bound)
        : rendezvous_(std::move(rendezvous)),
          listen_fd_(std::move(listen_fd)),
          wake_fd_(std::move(wake_fd)),
          socket_(std::move(socket)),
          inode_(inode),
          on_second_start_(std::move(on_second_start)),
          take_bound_(take_bound) {
        thread_ = std::thread([this] { serve(); });
    }

    ~UnixInstanceListener() override {
        stop_taking();
        std::uint64_t one = 1;
        (void)!::write(wake_fd_.get(), &one, sizeof(one));
        thread_.join();
        // Starts still queued are reset, and become the running instance.
        listen_fd_.reset();
        // This instance's socket, then the folder made for it, then the link.
        struct stat status{};
        if (::lstat(socket_.c_str(), &status) == 0 && status.st_ino == inode_) ::unlink(socket_.c_str());
        ::rmdir(socket_.parent_path().c_str());
        rendezvous_.withdraw(socket_);
    }

    void stop_taking() override {
        std::shared_ptr<PendingStart> in_hand;
        {
            std::lock_guard lock(mutex_);
            if (refusing_) return;
            refusing_ = true;
            in_hand = in_hand_;
        }
        if (in_hand) in_hand->drop();
        // A start that holds the start lock now keeps the link, and is refused.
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
            serve_start(peer.get());
        }
    }

    void serve_start(int peer) {
        // Queued while this instance did not answer (stopped, say), and given
        // up since: that start has said its link was not opened.
        if (peer_closed(peer)) return;
        std::string text;
        const auto deadline = Clock::now() + take_bound_;
        if (read_to_end(peer, kMaxSecondStartMessage, deadline, text, wake_fd_.get()) != Read::Whole) return;
        auto start = decode_second_start(text);
        if (!start) return;
        auto pending = std::make_shared<PendingStart>(std::move(*start), [peer] { return !peer_closed(peer); });
        bool refusing = false;
        {
            std::lock_guard lock(mutex_);
            refusing = refusing_;
            if (!refusing) in_hand_ = pending;
        }
        bool taken = false;
        if (!refusing) {
            on_second_start_(pending);
            taken = pending->wait_taken(take_bound_);
            std::lock_guard lock(mutex_);
            in_hand_.reset();
            refusing = refusing_;
        }
        // Not taken by a running instance: no answer, and the start says so.
        if (taken) answer(peer, kTaken);
        else if (refusing) answer(peer, kRefused);
    }

    static void answer(int peer, std::string_view text) {
        (void)::send(peer, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    InstanceRendezvous rendezvous_;
    UniqueFd listen_fd_;
    UniqueFd wake_fd_;
    std::filesystem::path socket_;
    ino_t inode_;
    SecondStartSink on_second_start_;
    std::chrono::milliseconds take_bound_;
    std::mutex mutex_;
    bool refusing_ = false;
    std::shared_ptr<PendingStart> in_hand_;
    std::thread thread_;
};

// Taken: the running app has the start. Gone: nobody listens at the socket
// any more. Refused: the instance is ending. Foreign: the peer is not of
// this user; it is told nothing. TooLong: the start is longer than the
// instance reads; it is told nothing. Reset: the connection was reset, by an
// instance that went or by one that still listens.
enum class Handoff { Taken, Gone, Refused, Foreign, NotAnswered, TooLong, Reset, Failed };

// Queues at the instance on a new socket `fd`, trying again while its queue
// is full. Nothing once queued; otherwise how the hand-over ends.
std::optional<Handoff> connect_before(UniqueFd& fd, const sockaddr_un& address, Clock::time_point deadline,
                                      std::string& error) {
    fd = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
        error = errno_text("socket");
        return Handoff::Failed;
    }
    while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno == EINTR) continue;
        if (errno == ENOENT || errno == ECONNREFUSED) return Handoff::Gone;
        if (errno != EAGAIN) {
            error = errno_text("connect to the running instance");
            return Handoff::Failed;
        }
        const auto now = Clock::now();
        if (now >= deadline) return Handoff::NotAnswered;
        std::this_thread::sleep_for(std::min<Clock::duration>(kRetryInterval, deadline - now));
    }
    return std::nullopt;
}

// Sends the whole message and shuts the sending side. Nothing once sent;
// otherwise how the hand-over ends.
std::optional<Handoff> send_before(int fd, std::string_view data, Clock::time_point deadline, std::string& error) {
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno == EAGAIN) {
            if (wait_for(fd, POLLOUT, deadline) == Wait::TimedOut) return Handoff::NotAnswered;
            continue;
        }
        if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) return Handoff::Reset;
        if (sent <= 0) {
            error = errno_text("send to the running instance");
            return Handoff::Failed;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    if (::shutdown(fd, SHUT_WR) != 0) {
        error = errno_text("send to the running instance");
        return Handoff::Failed;
    }
    return std::nullopt;
}

// Asks whether anyone listens at the socket, with a connection that sends
// nothing, which the listener drops unread. Nothing when someone does (its
// queue may be full); otherwise how the hand-over ends.
std::optional<Handoff> ask_listening(const sockaddr_un& address, std::string& error) {
    UniqueFd fd;
    const auto ended = connect_before(fd, address, Clock::now(), error);
    return ended == Handoff::NotAnswered ? std::nullopt : ended;
}

Handoff send_and_read(const sockaddr_un& address, const std::string& message, Clock::time_point deadline,
                      std::string& error) {
    UniqueFd fd;
    if (auto ended = connect_before(fd, address, deadline, error)) return *ended;
    if (!peer_is_same_user(fd.get())) return Handoff::Foreign;
    if (auto ended = send_before(fd.get(), message, deadline, error)) return *ended;
    std::string answer;
    switch (read_to_end(fd.get(), kMaxAnswer, deadline, answer)) {
        case Read::Whole: break;
        case Read::Reset: return Handoff::Reset;
        case Read::TimedOut:
        case Read::Failed: return Handoff::NotAnswered;
    }
    if (answer == kTaken) return Handoff::Taken;
    if (answer == kRefused) return Handoff::Refused;
    // A close without an answer: the instance read the start and did not
    // say it took it.
    return Handoff::NotAnswered;
}

Handoff hand_over(const std::filesystem::path& socket, const std::string& message, Clock::time_point deadline,
                  std::string& error) {
    auto address = socket_address(socket);
    if (!address) return Handoff::Gone;
    // The instance would stop reading and reset the start: nothing is sent,
    // but one that runs must not be replaced.
    if (message.size() > kMaxSecondStartMessage) return ask_listening(*address, error).value_or(Handoff::TooLong);
    const Handoff handoff = send_and_read(*address, message, deadline, error);
    if (handoff != Handoff::Reset) return handoff;
    // An instance that closed its socket while this start was queued resets
    // it and is gone; one that still listens (it stopped reading, say) runs,
    // and must not be replaced. Only the socket itself tells them apart.
    return ask_listening(*address, error).value_or(Handoff::NotAnswered);
}

// Binds and listens at a fresh socket path and publishes it.
support::Result<InstanceClaim> listen_and_publish(InstanceRendezvous rendezvous, SecondStartSink on_second_start,
                                                  std::chrono::milliseconds take_bound) {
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
                                                                std::move(on_second_start), take_bound)};
}

}  // namespace

support::Result<InstanceClaim> claim_single_instance(const std::filesystem::path& socket_path, const SecondStart& own,
                                                     SecondStartSink on_second_start, HandOverBounds bounds) {
    auto rendezvous = InstanceRendezvous::open(socket_path);
    if (!rendezvous) return std::unexpected(rendezvous.error());
    const auto deadline = Clock::now() + bounds.start;
    // Starts claiming at the same time take turns, so they agree on one
    // instance and none replaces the link another has just published.
    auto lock = rendezvous->lock(deadline);
    if (!lock) return std::unexpected(lock.error());
    if (!*lock) return InstanceClaim{NotAnswered{}};
    auto published = rendezvous->published_socket();
    if (!published) return std::unexpected(published.error());
    if (*published) {
        const std::string message = encode_second_start(own);
        std::string error;
        switch (hand_over(**published, message, deadline, error)) {
            case Handoff::Taken: return InstanceClaim{HandedOver{}};
            case Handoff::Reset:
            case Handoff::NotAnswered: return InstanceClaim{NotAnswered{}};
            case Handoff::TooLong: return InstanceClaim{TooLong{message.size(), kMaxSecondStartMessage}};
            case Handoff::Failed: return support::fail(error);
            // Left by an instance that ended without removing it, or reset
            // by one that closed it while this start was queued.
            case Handoff::Gone: remove_socket_folder(**published); break;
            // The instance is ending and removes what it made itself.
            case Handoff::Refused:
            case Handoff::Foreign: break;
        }
    }
    return listen_and_publish(std::move(*rendezvous), std::move(on_second_start), bounds.take);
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
