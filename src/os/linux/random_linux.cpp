/*
 * Two random sources: the `getrandom` system call, and reads from a device file.
 * `make_system_random_source` joins them in a `FallbackRandomSource`, passing the `getrandom`
 * source first. Both `fill` methods loop until the whole span is filled and retry on `EINTR`,
 * because either call may return fewer bytes than were asked for.
 */
#include "os/linux/random_linux.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "os/random.hpp"

namespace os {
namespace linux_random {
namespace {

// Closes the descriptor on scope exit. Copying is deleted, so two objects never close the same
// descriptor.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

support::Error errno_error(std::string_view what, int error) {
    return support::Error{fmt::format("{}: {}", what, std::strerror(error))};
}

}  // namespace

support::Result<void> GetrandomSource::fill(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // Flags 0 read the urandom pool; the call may return fewer bytes than asked, so `done`
        // advances by `got`.
        const auto got = ::getrandom(out.data() + done, out.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno_error("getrandom failed", errno));
        }
        done += static_cast<std::size_t>(got);
    }
    return {};
}

DeviceRandomSource::DeviceRandomSource(std::filesystem::path device) : device_(std::move(device)) {}

support::Result<void> DeviceRandomSource::fill(std::span<std::uint8_t> out) {
    // The device is opened anew on every `fill`. `O_CLOEXEC` keeps the descriptor out of programs
    // started with exec.
    FileDescriptor fd(::open(device_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(errno_error(fmt::format("cannot open {}", device_.string()), errno));
    std::size_t done = 0;
    while (done < out.size()) {
        const auto got = ::read(fd.get(), out.data() + done, out.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno_error(fmt::format("cannot read {}", device_.string()), errno));
        }
        // A read of 0 means end of file; without this check, the loop would never end.
        if (got == 0) return support::fail(fmt::format("{} ended early", device_.string()));
        done += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace linux_random

std::unique_ptr<support::RandomSource> make_system_random_source() {
    // The `getrandom` source is passed first, and the device source, reading /dev/urandom by
    // default, second.
    return std::make_unique<support::FallbackRandomSource>(std::make_unique<linux_random::GetrandomSource>(),
                                                           std::make_unique<linux_random::DeviceRandomSource>());
}

}  // namespace os
