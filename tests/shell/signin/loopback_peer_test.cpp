#include <gtest/gtest.h>

#include "shell/signin/serve_callbacks.hpp"

namespace kestrelvane::shell::signin {
namespace {

TEST(IsLoopbackPeer, AnyIpv4LoopbackAndOnlyIpv6OneItself) {
    struct Case {
        const char* address;
        bool loopback;
    };
    const Case cases[] = {
        {"127.0.0.1", true},   {"127.0.0.2", true},  {"127.255.255.255", true},  {"127.0.0.0", true},
        {"126.255.255.255", false}, {"128.0.0.1", false}, {"10.0.0.1", false}, {"0.0.0.0", false},
        {"::1", true},         {"::ffff:127.0.0.1", false}, {"::", false}, {"fe80::1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_loopback_peer(asio::ip::make_address(c.address)), c.loopback) << c.address;
    }
}

}  // namespace
}  // namespace kestrelvane::shell::signin
