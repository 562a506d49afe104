#pragma once

// A named pipe that a child process (an installer script, say) writes short
// words into, one write each, and the test reads with a bound. Opened for
// reading and writing, so that neither side's opening blocks and no end of
// file comes between the words.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace testing_pipes {

class WordPipe {
public:
    explicit WordPipe(std::filesystem::path path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) == 0) fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    ~WordPipe() {
        if (fd_ >= 0) ::close(fd_);
    }
    WordPipe(const WordPipe&) = delete;
    WordPipe& operator=(const WordPipe&) = delete;

    bool ready() const { return fd_ >= 0; }
    const std::filesystem::path& path() const { return path_; }

    // The next word written, within `limit`; empty when none comes.
    std::string next_word(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        pollfd watched{fd_, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(limit.count())) != 1) return {};
        char text[64] = {};
        const auto length = ::read(fd_, text, sizeof text - 1);
        return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
    }

    // Writes `word` for the other side to read.
    bool say(std::string_view word) {
        return ::write(fd_, word.data(), word.size()) == static_cast<ssize_t>(word.size());
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace testing_pipes
