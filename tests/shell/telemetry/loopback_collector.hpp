#pragma once

// Trace collectors on 127.0.0.1 for the exporter tests: one that answers
// HTTP/1.1 requests and records them, and one that accepts connections but
// never answers.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace telemetry_test {

struct ReceivedRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

class LoopbackCollector {
public:
    explicit LoopbackCollector(int status = 200);
    ~LoopbackCollector();
    LoopbackCollector(const LoopbackCollector&) = delete;
    LoopbackCollector& operator=(const LoopbackCollector&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(std::string_view path) const;

    std::vector<ReceivedRequest> requests() const;
    // Waits until `count` requests have arrived or `limit` has passed.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const;

private:
    void serve();
    void handle(int connection);

    int status_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<ReceivedRequest> requests_;
    std::thread thread_;
};

// Completes TCP handshakes through its backlog and never reads or answers.
class SilentCollector {
public:
    SilentCollector();
    ~SilentCollector();
    SilentCollector(const SilentCollector&) = delete;
    SilentCollector& operator=(const SilentCollector&) = delete;

    std::string url(std::string_view path) const;

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
};

// A loopback port nothing listens on.
std::uint16_t closed_loopback_port();

}  // namespace telemetry_test
