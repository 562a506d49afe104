#pragma once

// A small HTTP server on 127.0.0.1 that stands in for the hosted
// application and for a foreign site: it serves fixed pages and keeps what
// pages POST to /report.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e_commands {

class PageServer {
public:
    // path ("/index.html") -> HTML served with status 200.
    explicit PageServer(std::map<std::string, std::string> pages);
    ~PageServer();

    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string origin() const;

    // The bodies posted to /report so far.
    std::vector<std::string> reports() const;
    // Calls `ready` (from the server thread) with each report as it arrives.
    void on_report(std::function<void(const std::string&)> ready);

private:
    void serve();
    void answer(int client);

    std::map<std::string, std::string> pages_;
    int socket_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> reports_;
    std::function<void(const std::string&)> on_report_;
    std::thread thread_;
};

}  // namespace e2e_commands
