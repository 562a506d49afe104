#pragma once

// The stop request of the work that runs on this thread. Whoever may abandon
// work (the framework's threads for blocking work) sets it for the work's
// duration; calls that can wait long (HTTP transfers, the wait for a child
// process) give up once stop is requested. Outside any scope the token never
// stops.

#include <stop_token>

namespace support {

std::stop_token current_stop_token();

// Makes `token` this thread's for the scope's lifetime; scopes nest.
class StopScope {
public:
    explicit StopScope(std::stop_token token);
    ~StopScope();

    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

private:
    std::stop_token previous_;
};

}  // namespace support
