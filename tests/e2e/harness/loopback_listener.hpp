#pragma once

// A TCP listener on 127.0.0.1 that counts the connections it gets and
// closes each at once, so a request that reaches it fails fast.

#include <atomic>
#include <cstdint>
#include <thread>

namespace e2e {

class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();

    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const { return port_; }
    int connections() const { return connections_.load(); }

private:
    int socket_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace e2e
